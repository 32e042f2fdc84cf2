/*
 * Checks how an executable's build identity becomes text. ExecutableUUID::text turns exactly 16
 * bytes into uppercase hex in 8-4-4-4-12 groups and rejects any other length. current() must equal
 * the build ID that readelf prints for this test program. ofFile and ofProcess must give that same
 * value for this program's file and process, and nothing for non-executables, a missing file, a
 * directory, and the process ids 0 and -1.
 */
#include "core/collector-support/ExecutableUUID.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "tests/support/TempDir.h"

namespace executable_uuid_test {

TEST(ExecutableUUIDTest, SixteenBytesInTheEightFourFourFourTwelvePattern) {
  std::vector<uint8_t> bytes;
  for (uint8_t i = 0; i < 16; ++i) {
    // i * 17 makes each byte repeat one hex digit, e.g. i = 10 gives 170, 0xAA, so the expected
    // text simply counts up.
    bytes.push_back(static_cast<uint8_t>(i * 17));
  }
  EXPECT_EQ(ExecutableUUID::text(bytes), "00112233-4455-6677-8899-AABBCCDDEEFF");
  // Too short (15 bytes) and too long (20 bytes) are both refused rather than padded or cut.
  EXPECT_EQ(ExecutableUUID::text(std::vector<uint8_t>(15, 0)), std::nullopt);
  EXPECT_EQ(ExecutableUUID::text(std::vector<uint8_t>(20, 0)), std::nullopt);
  EXPECT_EQ(ExecutableUUID::text({}), std::nullopt);
}

// The running test program is linked like the collector, with a 16-byte
// build-id; binutils reads the same note from the file.
TEST(ExecutableUUIDTest, CurrentIsTheBuildIdThatReadelfShows) {
  const std::string command = "readelf -n /proc/" + std::to_string(::getpid()) + "/exe 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
    output.append(buffer, n);
  }
  ::pclose(pipe);
  const auto at = output.find("Build ID: ");
  ASSERT_NE(at, std::string::npos) << output;
  std::string hex;
  // The digits start 10 characters past the match, the length of "Build ID: ", and end at the
  // first non-hex character; they are uppercased to match text().
  for (size_t i = at + 10; i < output.size() && std::isxdigit(static_cast<unsigned char>(output[i])); ++i) {
    hex += static_cast<char>(std::toupper(static_cast<unsigned char>(output[i])));
  }
  // Only a 16-byte build ID, 32 hex digits, fits the UUID pattern, so any other length stops the
  // test here.
  ASSERT_EQ(hex.size(), 32u);
  const std::string expected = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
                               hex.substr(16, 4) + "-" + hex.substr(20);
  EXPECT_EQ(ExecutableUUID::current(), expected);
}

// The file and the running process of this test program carry the identity
// it reads from memory; anything that is not an executable of this machine
// carries none.
TEST(ExecutableUUIDTest, OfFileAndOfProcess) {
  const auto current = ExecutableUUID::current();
  ASSERT_TRUE(current);
  EXPECT_EQ(ExecutableUUID::ofFile("/proc/self/exe"), current);
  EXPECT_EQ(ExecutableUUID::ofProcess(::getpid()), current);

  testing_support::TempDir dir;
  testing_support::writeFile(dir / "text", "#!/bin/sh\necho not an executable image\n");
  testing_support::writeFile(dir / "short", "\x7f" "EL");
  // The ELF magic and three more bytes, padded with zeros to 64 bytes: a header with nothing after
  // it.
  testing_support::writeFile(dir / "header-only", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(57, '\0'));
  for (const std::string name : {"text", "short", "header-only", "missing"}) {
    EXPECT_EQ(ExecutableUUID::ofFile((dir / name).string()), std::nullopt) << name;
  }
  // A directory yields nothing as well.
  EXPECT_EQ(ExecutableUUID::ofFile(dir.path().string()), std::nullopt);
  EXPECT_EQ(ExecutableUUID::ofProcess(0), std::nullopt);
  EXPECT_EQ(ExecutableUUID::ofProcess(-1), std::nullopt);
}

}  // namespace executable_uuid_test
