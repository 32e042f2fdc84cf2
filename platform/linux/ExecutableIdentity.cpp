#include "platform/ExecutableIdentity.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// How much of an executable file is read: the program headers and the
// build-id note sit at its start.
constexpr size_t fileReadLimit = 64 * 1024;

constexpr size_t align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Walks the notes of one note segment for the GNU build-id.
std::optional<std::vector<uint8_t>> buildIdInNotes(const uint8_t* notes, size_t size) {
  size_t at = 0;
  while (size - at >= sizeof(ElfW(Nhdr))) {
    ElfW(Nhdr) header;
    std::memcpy(&header, notes + at, sizeof header);
    at += sizeof header;
    const size_t nameSize = align4(header.n_namesz);
    const size_t descriptionSize = align4(header.n_descsz);
    if (nameSize > size - at || descriptionSize > size - at - nameSize) {
      return std::nullopt;
    }
    if (header.n_type == NT_GNU_BUILD_ID && header.n_namesz == 4 && std::memcmp(notes + at, "GNU", 4) == 0) {
      const uint8_t* description = notes + at + nameSize;
      return std::vector<uint8_t>(description, description + header.n_descsz);
    }
    at += nameSize + descriptionSize;
  }
  return std::nullopt;
}

int mainProgramNotes(dl_phdr_info* info, size_t, void* data) {
  auto* result = static_cast<std::optional<std::vector<uint8_t>>*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_NOTE) {
      continue;
    }
    const auto* notes = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
    if ((*result = buildIdInNotes(notes, segment.p_memsz))) {
      break;
    }
  }
  // The first object reported is the main program: stop after it.
  return 1;
}

// Whether [offset, offset + size) lies within a buffer of `available` bytes.
bool fits(uint64_t offset, uint64_t size, size_t available) {
  return offset <= available && size <= available - offset;
}

// The build-id of an ELF image of this machine's class and byte order whose
// first bytes are in `image`, from the note segments that lie wholly in it.
std::optional<std::vector<uint8_t>> buildIdInImage(const std::vector<uint8_t>& image) {
  ElfW(Ehdr) header;
  if (image.size() < sizeof header) {
    return std::nullopt;
  }
  std::memcpy(&header, image.data(), sizeof header);
  const unsigned char machineClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  const unsigned char machineOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != machineClass ||
      header.e_ident[EI_DATA] != machineOrder || header.e_phentsize != sizeof(ElfW(Phdr))) {
    return std::nullopt;
  }
  for (ElfW(Half) i = 0; i < header.e_phnum; ++i) {
    const uint64_t at = header.e_phoff + uint64_t{i} * sizeof(ElfW(Phdr));
    if (!fits(at, sizeof(ElfW(Phdr)), image.size())) {
      return std::nullopt;
    }
    ElfW(Phdr) segment;
    std::memcpy(&segment, image.data() + at, sizeof segment);
    if (segment.p_type != PT_NOTE || !fits(segment.p_offset, segment.p_filesz, image.size())) {
      continue;
    }
    if (auto found = buildIdInNotes(image.data() + segment.p_offset, segment.p_filesz)) {
      return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<uint8_t>> mainExecutableIdentity() {
  std::optional<std::vector<uint8_t>> result;
  dl_iterate_phdr(mainProgramNotes, &result);
  return result;
}

std::optional<std::vector<uint8_t>> fileExecutableIdentity(const std::string& path) {
  // Links are followed: /proc/<pid>/exe is one, and so may be a bundle's path.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::vector<uint8_t> image(fileReadLimit);
  size_t filled = 0;
  while (filled < image.size()) {
    const ssize_t n = ::pread(fd, image.data() + filled, image.size() - filled, static_cast<off_t>(filled));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) {
      break;
    }
    filled += static_cast<size_t>(n);
  }
  ::close(fd);
  image.resize(filled);
  return buildIdInImage(image);
}

std::optional<std::vector<uint8_t>> processExecutableIdentity(pid_t pid) {
  if (pid < 1) {
    return std::nullopt;
  }
  return fileExecutableIdentity("/proc/" + std::to_string(pid) + "/exe");
}

}  // namespace platform
