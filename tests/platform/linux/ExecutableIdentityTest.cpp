/*
 * Tests reading a GNU build-id from ELF files. imageWithBuildId writes a header, an optional load
 * segment and a note segment at a chosen offset, zero-filled between. ExecutableUUID::ofFile is
 * expected to give a UUID for a 16-byte id found in the first 64 KiB. fileExecutableIdentity is
 * expected to give the raw id bytes, even for a 20-byte id, and none for a cut note or a
 * big-endian marking.
 */
#include "platform/ExecutableIdentity.h"

#include <elf.h>
#include <link.h>

#include <gtest/gtest.h>

#include <cstring>

#include "core/collector-support/ExecutableUUID.h"
#include "tests/support/TempDir.h"

namespace executable_identity_test {

using testing_support::TempDir;

// A minimal ELF image of this machine: its header, one note segment at
// `noteOffset` holding a GNU build-id of `idSize` bytes, zero-filled between.
std::string imageWithBuildId(size_t noteOffset, size_t idSize, bool noteBeforeIt = false) {
  ElfW(Ehdr) header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  // The class matches this machine's pointer width, and the data encoding is little-endian.
  header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  // The program headers start right after the ELF header.
  header.e_phoff = sizeof header;
  header.e_phentsize = sizeof(ElfW(Phdr));
  header.e_phnum = noteBeforeIt ? 2 : 1;

  std::string notes;
  auto appendNote = [&](uint32_t type, const std::string& name, const std::string& description) {
    ElfW(Nhdr) note{};
    note.n_namesz = static_cast<uint32_t>(name.size());
    note.n_descsz = static_cast<uint32_t>(description.size());
    note.n_type = type;
    notes.append(reinterpret_cast<const char*>(&note), sizeof note);
    notes += name;
    // The name and the description are each padded to 4 bytes, so each note here takes 12 + 4 + 16
    // = 32 bytes for a 16-byte description.
    notes.append((4 - name.size() % 4) % 4, '\0');
    notes += description;
    notes.append((4 - description.size() % 4) % 4, '\0');
  };
  // An ABI note first: the reader skips notes of other kinds.
  appendNote(NT_GNU_ABI_TAG, std::string("GNU\0", 4), std::string(16, '\1'));
  std::string id;
  for (size_t i = 0; i < idSize; ++i) {
    // The id bytes run 0x10, 0x11, ... which gives the expected UUID text.
    id += static_cast<char>(0x10 + i);
  }
  appendNote(NT_GNU_BUILD_ID, std::string("GNU\0", 4), id);

  std::string image(reinterpret_cast<const char*>(&header), sizeof header);
  if (noteBeforeIt) {
    ElfW(Phdr) load{};
    load.p_type = PT_LOAD;
    // A zeroed PT_LOAD header comes first, so the reader must pass over a segment that is not a
    // note.
    image.append(reinterpret_cast<const char*>(&load), sizeof load);
  }
  ElfW(Phdr) segment{};
  segment.p_type = PT_NOTE;
  segment.p_offset = noteOffset;
  segment.p_filesz = notes.size();
  image.append(reinterpret_cast<const char*>(&segment), sizeof segment);
  // Zero-fills from the headers up to noteOffset; every offset used is larger than the headers.
  image.resize(noteOffset, '\0');
  return image + notes;
}

TEST(ExecutableIdentityTest, BuildIdFromTheNoteSegmentsOfAFile) {
  struct Case {
    const char* name;
    size_t noteOffset;
    size_t idSize;
    bool loadSegmentFirst;
    std::optional<std::string> uuid;
  };
  // The 16 bytes 0x10..0x1F in hex, grouped 8-4-4-4-12.
  const std::string expected = "10111213-1415-1617-1819-1A1B1C1D1E1F";
  const Case cases[] = {
      {"near the start", 256, 16, false, expected},
      {"after another segment", 512, 16, true, expected},
      {"ending just within 64 KiB", 65536 - 64, 16, false, expected},
      {"beyond the first 64 KiB", 70000, 16, false, std::nullopt},
      {"a 20-byte identity", 256, 20, false, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string image = imageWithBuildId(c.noteOffset, c.idSize, c.loadSegmentFirst);
    testing_support::writeFile(dir / "program", image);
    EXPECT_EQ(ExecutableUUID::ofFile((dir / "program").string()), c.uuid) << c.name;
    // A 20-byte id gives no UUID, but its raw identity keeps all 20 bytes.
    if (c.idSize == 20 && c.noteOffset < 65536) {
      EXPECT_EQ(platform::fileExecutableIdentity((dir / "program").string())->size(), 20u);
    }
  }
}

TEST(ExecutableIdentityTest, ACutNoteOrForeignByteOrderGivesNone) {
  TempDir dir;
  std::string image = imageWithBuildId(256, 16);
  // Dropping the last 8 bytes cuts into the build-id description.
  testing_support::writeFile(dir / "cut", image.substr(0, image.size() - 8));
  EXPECT_EQ(platform::fileExecutableIdentity((dir / "cut").string()), std::nullopt);
  // Marking the image big-endian is expected to give no identity.
  image[EI_DATA] = ELFDATA2MSB;
  testing_support::writeFile(dir / "big-endian", image);
  EXPECT_EQ(platform::fileExecutableIdentity((dir / "big-endian").string()), std::nullopt);
}

}  // namespace executable_identity_test
