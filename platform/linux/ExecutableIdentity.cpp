#include "platform/ExecutableIdentity.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace platform {

namespace {

constexpr size_t align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Walks the notes of one loaded PT_NOTE segment for the GNU build-id.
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

}  // namespace

std::optional<std::vector<uint8_t>> mainExecutableIdentity() {
  std::optional<std::vector<uint8_t>> result;
  dl_iterate_phdr(mainProgramNotes, &result);
  return result;
}

}  // namespace platform
