/*
 * Tests DiagnosticReportFiles, which turns a report file's name and the first headerBytes of its
 * contents into a Parsed result. That result is a DiagnosticReport, ignored for files that are not
 * counted, or incomplete for files whose header may still grow. Names give the format, the
 * program, sometimes the kind and a local time. JSON, plain-text and apport headers refine the
 * program, kind, origin, simulator device, coalition and time. A report time comes from the
 * header, then the name, then the file time, each used only when plausible.
 */
#include "core/sampling/DiagnosticReportFiles.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace DiagnosticReportFiles {
// Readable failure messages.
void PrintTo(const Parsed& parsed, std::ostream* out) {
  // gtest finds PrintTo through Parsed's namespace, which is why it sits inside
  // DiagnosticReportFiles. Without a report, the outcome tells ignored from incomplete.
  if (!parsed.report) {
    *out << (parsed.outcome == Parsed::Outcome::ignored ? "ignored" : "incomplete");
    return;
  }
  // Absent optional fields print as "-", so a missing device or coalition shows up in a failure
  // message.
  const DiagnosticReport& r = *parsed.report;
  *out << "report(" << r.processName << ", " << toString(r.kind) << ", " << toString(r.origin) << ", "
       << r.simulatorDevice.value_or("-") << ", " << r.coalition.value_or("-") << ", " << r.reportedAt << ")";
}
}  // namespace DiagnosticReportFiles

namespace diagnostic_report_files_test {

namespace Files = DiagnosticReportFiles;
using Files::Format;
using Files::NameInfo;
using Files::Parsed;
using Kind = DiagnosticReportKind;
using Origin = DiagnosticReportOrigin;

// 2024-03-05 13:07:09 UTC, which is 14:07:09 in Berlin.
constexpr int64_t t0 = 1709644029;
// fileTime is 5971 s after t0. Name and header times near t0 therefore fall within the one-day
// allowance, and fileTime is what a report falls back to when neither of them is usable.
constexpr int64_t fileTime = 1709650000;

// TimeZone::named returns an optional that is dereferenced unchecked, so this zone must be
// available where the tests run.
TimeZone berlin() { return *TimeZone::named("Europe/Berlin"); }
TimeZone utc() { return TimeZone::utc(); }

Parsed report(std::string name, Kind kind, int64_t at, Origin origin = Origin::mac,
              std::optional<std::string> device = std::nullopt, std::optional<std::string> coalition = std::nullopt) {
  return Parsed::of(DiagnosticReport{std::move(name), kind, origin, std::move(device), std::move(coalition), at});
}

// The first headerBytes bytes of a fixture, as the sampler would read them.
std::string headerOf(const std::string& name) {
  // Opened in binary mode so the bytes reach the parser unchanged.
  std::ifstream in(testing_support::fixturePath("reports/" + name), std::ios::binary);
  std::string bytes(Files::headerBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // gcount trims the buffer to what was actually read, so a fixture shorter than headerBytes gives
  // a short header rather than trailing NUL bytes.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The names read 14:07:09 local Berlin time, which is t0. A result that differs from its name's
// time, such as Finder's t0 + 6, takes that time from inside the fixture.
TEST(DiagnosticReportFilesTest, ClassifiesFixtureReports) {
  struct Case {
    std::string file;
    Parsed expected;
  };
  const std::vector<Case> cases{
      {"Safari-2024-03-05-140709.ips", report("Safari", Kind::crash, t0, Origin::mac, std::nullopt, "com.apple.Safari")},
      {"Notes-2024-03-05-140710.ips",
       report("Notes", Kind::crash, t0 + 1, Origin::simulator, "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
              "com.apple.CoreSimulator.SimDevice.0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9")},
      {"Widget-2024-03-05-140711.ips",
       report("Widget", Kind::crash, t0 + 2, Origin::simulator, std::nullopt, "com.example.widget")},
      {"Tool-2024-03-05-140712.ips", Parsed::ignored()},
      {"JetsamEvent-2024-03-05-140709.ips", report("kernel", Kind::jetsam, t0)},
      {"Kernel-2024-03-05-140709.ips", report("kernel", Kind::kernelPanic, t0)},
      {"panic-full-2024-03-05-140709.0002.panic", report("kernel", Kind::kernelPanic, t0)},
      {"Finder_2024-03-05-140709_Mac.hang", report("Finder", Kind::hang, t0 + 6)},
      {"Mail_2024-03-05-140709_Mac.cpu_resource.diag",
       report("Mail", Kind::cpuUsage, t0, Origin::mac, std::nullopt, "com.apple.mail")},
      {"Xcode_2024-03-05-140709_Mac.wakeups_resource.diag",
       report("Xcode", Kind::wakeups, t0, Origin::simulator, "ABCDEF01-2345-6789-ABCD-EF0123456789",
              "com.apple.CoreSimulator.SimDevice.abcdef01-2345-6789-abcd-ef0123456789")},
      {"mds_2024-03-05-140709_Mac.diskwrites_resource.diag", report("mds_stores", Kind::diskWrites, t0)},
      {"backupd_2024-03-05-140709_Mac.diag", report("backupd", Kind::cpuUsage, t0)},
      {"thermal_2024-03-05-140709_Mac.diag", Parsed::ignored()},
      {"Broken-2024-03-05-140709.ips", Parsed::ignored()},
      {"Array-2024-03-05-140709.ips", Parsed::ignored()},
      {"NoType-2024-03-05-140709.ips", Parsed::ignored()},
      {"Stackshot-2024-03-05-140709.ips", Parsed::ignored()},
      {"Slow-2024-03-05-140709.ips", Parsed::incomplete()},
      {"Partial_2024-03-05-140709_Mac.cpu_resource.diag", Parsed::incomplete()},
      {"Empty_2024-03-05-140709_Mac.hang", report("Empty", Kind::hang, t0)},
      // Larger than the 8192 bytes read: a first line that never ends, and a text
      // report whose cut-off last line does not matter.
      {"Huge-2024-03-05-140709.ips", Parsed::ignored()},
      {"Big_2024-03-05-140709_Mac.diskwrites_resource.diag", report("Big", Kind::diskWrites, t0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Files::parse(c.file, headerOf(c.file), fileTime, berlin()), c.expected) << c.file;
  }
  // A panic file's bytes are never looked at.
  EXPECT_EQ(Files::parse("panic-full-2024-03-05-140709.0002.panic", "", fileTime, berlin()),
            report("kernel", Kind::kernelPanic, t0));
}

// nameInfo splits a name into format, program, the kind the name alone implies and a local time.
// An absent kind or time means the name does not give it.
TEST(DiagnosticReportFilesTest, NameRules) {
  using LT = Files::LocalTime;
  // This is the local time that every dated name below carries.
  const LT march5{2024, 3, 5, 14, 7, 9};
  struct Case {
    std::string name;
    std::optional<NameInfo> expected;
  };
  // Only a lowercase extension matches. Hidden names and the listed prefixes are rejected, and a
  // cpu_resource or plain diag name needs a timestamp while a hang name does not. A .crash name
  // keeps its whole stem, or takes the last path part of a _usr_bin_gedit style name.
  const std::vector<Case> cases{
      {"JetsamEvent-2024-03-05-140709.ips", NameInfo{Format::ips, "kernel", Kind::jetsam, march5}},
      {"panic-full-2024-03-05-140709.0002.panic", NameInfo{Format::panic, "kernel", Kind::kernelPanic, march5}},
      {"panic-full-2024-03-05-140709.ips", NameInfo{Format::ips, "kernel", Kind::kernelPanic, march5}},
      {"Safari-2024-03-05-140709.ips", NameInfo{Format::ips, "Safari", std::nullopt, march5}},
      {"Safari_2024-03-05-140709_Mac.cpu_resource.diag", NameInfo{Format::text, "Safari", Kind::cpuUsage, march5}},
      {"a_b-2024-03-05-140709.wakeups_resource.diag", NameInfo{Format::text, "a_b", Kind::wakeups, march5}},
      {"x_2024-03-05-140709.diskwrites_resource.diag", NameInfo{Format::text, "x", Kind::diskWrites, march5}},
      {"2024-03-05-140709_Mac.diag", NameInfo{Format::text, "", std::nullopt, march5}},
      {"Foo.bar.hang", NameInfo{Format::text, "Foo", Kind::hang, std::nullopt}},
      {"Foo.spin", NameInfo{Format::text, "Foo", Kind::hang, std::nullopt}},
      {"x2024-03-05-140709.ips", NameInfo{Format::ips, "x2024-03-05-140709", std::nullopt, std::nullopt}},
      // The first match that follows a separator wins.
      {"a9999-01-01-000000-2024-03-05-140709.ips", NameInfo{Format::ips, "a9999-01-01-000000", std::nullopt, march5}},
      {"Foo.cpu_resource.diag", std::nullopt},
      {"Foo.diag", std::nullopt},
      {"Safari-2024-03-05-140709.IPS", std::nullopt},
      // apport's crash files: the program from the name; their time is in the header.
      {"Safari-2024-03-05-140709.crash", NameInfo{Format::apport, "Safari-2024-03-05-140709", Kind::crash, march5}},
      {"_usr_bin_gedit.1000.crash", NameInfo{Format::apport, "gedit", Kind::crash, std::nullopt}},
      {"_usr_bin_gedit.1000.upload", std::nullopt},
      {".hidden-2024-03-05-140709.ips", std::nullopt},
      {"ExcUserFault_Foo-2024-03-05-140709.ips", std::nullopt},
      {"ExcUserFault-Foo-2024-03-05-140709.ips", std::nullopt},
      {"SFA-2024-03-05-140709.ips", std::nullopt},
      {"Analytics-2024-03-05-140709.ips", std::nullopt},
      {"proactive_event_tracker-2024-03-05-140709.ips", std::nullopt},
      {"", std::nullopt},
      // Invalid UTF-8 in the stem is replaced, the rest still classifies.
      {"Caf\xE9-2024-03-05-140709.ips", NameInfo{Format::ips, "Caf\xEF\xBF\xBD", std::nullopt, march5}},
      {"\xFF\xFE.hang", NameInfo{Format::text, "\xEF\xBF\xBD\xEF\xBF\xBD", Kind::hang, std::nullopt}},
  };
  // nameFormat must agree with nameInfo on the format, and on rejection.
  for (const Case& c : cases) {
    EXPECT_EQ(Files::nameInfo(c.name), c.expected) << c.name;
    // The format alone, as a listing judges every name, agrees.
    EXPECT_EQ(Files::nameFormat(c.name), c.expected ? std::optional(c.expected->format) : std::nullopt) << c.name;
  }
  // 1019 'a' characters plus .hang make 1024 bytes, which is accepted. One byte more is rejected
  // by both functions.
  const std::string limit = std::string(1024 - 5, 'a') + ".hang";
  EXPECT_TRUE(Files::nameInfo(limit).has_value());
  EXPECT_FALSE(Files::nameInfo("a" + limit).has_value());
  EXPECT_FALSE(Files::nameFormat("a" + limit).has_value());
}

// utcSeconds maps a local time in a zone to Unix seconds, or gives nullopt when a field is out of
// range.
TEST(DiagnosticReportFilesTest, TimesFromNamesAndHeaders) {
  using LT = Files::LocalTime;
  // 14:07:09 at Berlin's +0100 and 13:07:09 in UTC are the same instant, t0.
  EXPECT_EQ(Files::utcSeconds(LT{2024, 3, 5, 14, 7, 9}, berlin()), t0);
  EXPECT_EQ(Files::utcSeconds(LT{2024, 3, 5, 13, 7, 9}, utc()), t0);
  // Summer time in Berlin is +0200; Feb 30 runs on into March.
  EXPECT_EQ(Files::utcSeconds(LT{2024, 7, 1, 2, 0, 0}, berlin()), 1719792000);
  EXPECT_EQ(Files::utcSeconds(LT{2023, 2, 30, 0, 0, 0}, utc()), Files::utcSeconds(LT{2023, 3, 2, 0, 0, 0}, utc()));
  // Second 60 is accepted and counts as sixty seconds past the minute: 60 s after the epoch.
  EXPECT_EQ(Files::utcSeconds(LT{1970, 1, 1, 0, 0, 60}, utc()), 60);
  // Each case steps one field just past a limit: before 1970, after 9999, month 0 or 13, day 0 or
  // 32, hour 24, minute 60, second 61.
  for (const LT& bad : {LT{1969, 12, 31, 0, 0, 0}, LT{10000, 1, 1, 0, 0, 0}, LT{2024, 13, 1, 0, 0, 0},
                        LT{2024, 0, 1, 0, 0, 0}, LT{2024, 1, 32, 0, 0, 0}, LT{2024, 1, 0, 0, 0, 0},
                        LT{2024, 1, 1, 24, 0, 0}, LT{2024, 1, 1, 0, 60, 0}, LT{2024, 1, 1, 0, 0, 61}}) {
    EXPECT_FALSE(Files::utcSeconds(bad, utc()).has_value()) << bad[0] << "-" << bad[1] << "-" << bad[2];
  }

  struct Case {
    std::string text;
    std::optional<int64_t> expected;
  };
  // A timestamp is a date, a space, and a time with an optional fraction that is dropped. Then
  // come a space and a signed four-digit offset, and anything after is ignored. 12:07:09 at -0100
  // is 13:07:09 UTC, which is t0.
  const std::vector<Case> timestamps{
      {"2024-03-05 14:07:09.51 +0100", t0},
      {"2024-03-05 14:07:09 +0100 trailing", t0},
      {"2024-03-05 12:07:09. -0100", t0},
      {"2024-03-05 13:07:09.123456 +0000", t0},
      {"2024-03-05 14:07:09.51+0100", std::nullopt},
      {"2024-03-05 14:07:09 0100", std::nullopt},
      {"2024-03-05T14:07:09 +0100", std::nullopt},
      {"2024-03-05 14:07:09 +01", std::nullopt},
      {"2024-13-05 14:07:09 +0100", std::nullopt},
      {"24-03-05 14:07:09 +0100", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : timestamps) {
    EXPECT_EQ(Files::parseTimestamp(c.text), c.expected) << c.text;
  }

  // Header first, then name, each only when after 2001 and at most a day past the file time.
  EXPECT_EQ(Files::reportTime(t0, t0 + 5, fileTime), t0);
  // 978307199 fails the lower bound, so the name's t0 + 5 is used.
  EXPECT_EQ(Files::reportTime(978307199, t0 + 5, fileTime), t0 + 5);
  // One second past fileTime plus 86400 is too late, while exactly 86400 past is still accepted.
  EXPECT_EQ(Files::reportTime(fileTime + 86401, t0 + 5, fileTime), t0 + 5);
  EXPECT_EQ(Files::reportTime(fileTime + 86400, t0 + 5, fileTime), fileTime + 86400);
  // Name time 100 also fails the lower bound, which leaves fileTime.
  EXPECT_EQ(Files::reportTime(std::nullopt, 100, fileTime), fileTime);
  // Here fileTime plus the one-day allowance would overflow int64_t, yet the header time INT64_MAX
  // is still expected to be accepted.
  EXPECT_EQ(Files::reportTime(INT64_MAX, std::nullopt, INT64_MAX), INT64_MAX);
}

// cleanName trims leading and trailing whitespace, drops control characters, replaces invalid
// UTF-8 and caps the length. It returns nullopt when nothing is left.
TEST(DiagnosticReportFilesTest, CleanNames) {
  struct Case {
    std::string raw;
    std::optional<std::string> expected;
  };
  const std::string e = "e\xCC\x81";  // one character of two code points
  const std::vector<Case> cases{
      {"Safari", "Safari"},
      {"  \tSafari \xE2\x80\x83", "Safari"},  // EM SPACE is a space separator
      {"Sa\x01" "fa\x7Fri\n", "Safari"},
      {" \x01\t\n\xC2\xA0 ", std::nullopt},
      {"", std::nullopt},
      {"Caf\xE9", "Caf\xEF\xBF\xBD"},
      {std::string(300, 'x'), std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Files::cleanName(c.raw), c.expected) << c.raw;
  }
  // 300 characters of two code points each shrink to 255 whole characters. The cap counts
  // characters, not bytes or code points, and does not split one here.
  std::string longAccented;
  for (int i = 0; i < 300; ++i) longAccented += e;
  std::string expected;
  for (int i = 0; i < 255; ++i) expected += e;
  EXPECT_EQ(Files::cleanName(longAccented), expected);
}

// parseIPSHeader reads the first line as JSON. bug_type picks the kind, name or app_name the
// program, timestamp the time, and is_simulated or platform the origin. The stem and the name time
// t0 + 60 stand in when a field gives nothing usable.
TEST(DiagnosticReportFilesTest, JsonHeaders) {
  // With its newline, this header parses to App, a crash, at t0 from its own timestamp.
  const std::string crash = R"({"bug_type":"309","name":"App","timestamp":"2024-03-05 13:07:09 +0000"})";
  // Only a numeric platform 12 makes a report simulated here. Platform given as text, platform 2,
  // is_simulated 0 and the text "1" all leave it mac, while is_simulated 2.5 gets the whole file
  // ignored.
  struct Case {
    std::string header;
    Parsed expected;
  };
  // Without the final newline the first line may still grow, so the result is incomplete. A name
  // that is not a string lets app_name be used, and an implausible timestamp gives way to the name
  // time.
  const std::vector<Case> cases{
      {crash + "\n", report("App", Kind::crash, t0)},
      {crash, Parsed::incomplete()},
      // The chosen "name" cleans to nothing: the stem, not "app_name", stands in.
      {R"({"bug_type":"109","app_name":"Other","name":" \u0001 "})" "\n", report("Stem", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309","app_name":"Other"})" "\n", report("Other", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309","name":5,"app_name":"Other"})" "\n", report("Other", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309"})" "\n", report("Stem", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309","is_simulated":0})" "\n", report("Stem", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309","is_simulated":2.5})" "\n", Parsed::ignored()},
      {R"({"bug_type":"309","is_simulated":"1"})" "\n", report("Stem", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309","platform":12})" "\n", report("Stem", Kind::crash, t0 + 60, Origin::simulator)},
      {R"({"bug_type":"309","platform":"7"})" "\n", report("Stem", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309","platform":2})" "\n", report("Stem", Kind::crash, t0 + 60)},
      {R"({"bug_type":"309","timestamp":"2000-12-31 23:59:59 +0000"})" "\n", report("Stem", Kind::crash, t0 + 60)},
      {R"({"bug_type":298,"name":"x"})" "\n", report("kernel", Kind::jetsam, t0 + 60)},
      {R"({"bug_type":"210","is_simulated":1})" "\n", report("kernel", Kind::kernelPanic, t0 + 60)},
      {R"({"bug_type":"3090"})" "\n", Parsed::ignored()},
      {R"({"bug_type":true})" "\n", Parsed::ignored()},
      {R"({"bug_type":"309")" "\n}", Parsed::ignored()},
      {"\xFF{}\n", Parsed::ignored()},
      {"\n", Parsed::ignored()},
      {"", Parsed::incomplete()},
  };
  // bug_type must be a known code, given as text or as a number. For jetsam (298) and panic (210)
  // the program is kernel, and neither name nor is_simulated changes that. A malformed first line,
  // invalid UTF-8 and a bare newline are ignored, while an empty header is incomplete.
  for (const Case& c : cases) {
    EXPECT_EQ(Files::parseIPSHeader(c.header, "Stem", t0 + 60, fileTime), c.expected) << c.header;
  }
  // A name that cleans to nothing with a stem that cleans to nothing as well.
  EXPECT_EQ(Files::parseIPSHeader(R"({"bug_type":"309","name":"  "})" "\n", " ", t0, fileTime), Parsed::ignored());
}

// With headerBytes read and still no newline, the first line can never complete, so the file is
// ignored. A shorter read without a newline may still grow, so it is incomplete.
TEST(DiagnosticReportFilesTest, HeaderLimitAndCoalitionInTheBody) {
  // No newline within the 8192 bytes read: the first line can never complete.
  const std::string longLine = R"({"bug_type":"309","name":")" + std::string(9000, 'a') + "\"}\n";
  // substr keeps exactly headerBytes, which is as much as the sampler reads.
  EXPECT_EQ(Files::parseIPSHeader(longLine.substr(0, Files::headerBytes), "Stem", t0, fileTime), Parsed::ignored());
  EXPECT_EQ(Files::parseIPSHeader(std::string(100, ' '), "Stem", t0, fileTime), Parsed::incomplete());

  // coalitionName is looked for in the text after this first line.
  const std::string first = R"({"bug_type":"309","name":"App"})" "\n";
  struct Case {
    std::string body;
    std::optional<std::string> coalition;
    std::optional<std::string> device;
  };
  const std::string sim = "com.apple.CoreSimulator.SimDevice.";
  // Only the first coalitionName counts, so a non-string value there hides a later string.
  // Whitespace around the colon is allowed but = is not, and JSON escapes are decoded. The
  // simulator prefix with abcdef01 gives the device ABCDEF01 and a simulator origin. Seven
  // characters, 65 characters or non-hex letters keep the coalition but give no device.
  const std::vector<Case> cases{
      {R"({"coalitionName" : "com.apple.Safari"})", "com.apple.Safari", std::nullopt},
      {"{\"coalitionName\"\t:\t\"a\\\"b\\u00e9\"}", "a\"b\xC3\xA9", std::nullopt},
      {R"({"coalitionName" = "x"})", std::nullopt, std::nullopt},
      {R"({"coalitionName" : 5, "coalitionName" : "late"})", std::nullopt, std::nullopt},
      {R"({"coalitionName" : "unterminated)", std::nullopt, std::nullopt},
      {R"({"coalitionName" : "   "})", std::nullopt, std::nullopt},
      {"{\"coalitionName\" : \"" + sim + "abcdef01\"}", sim + "abcdef01", "ABCDEF01"},
      {"{\"coalitionName\" : \"" + sim + "abcdef0\"}", sim + "abcdef0", std::nullopt},
      {"{\"coalitionName\" : \"" + sim + std::string(65, 'a') + "\"}", sim + std::string(65, 'a'), std::nullopt},
      {"{\"coalitionName\" : \"" + sim + "abcdefgh\"}", sim + "abcdefgh", std::nullopt},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Files::parseIPSHeader(first + c.body, "Stem", t0, fileTime);
    ASSERT_TRUE(parsed.report.has_value()) << c.body;
    EXPECT_EQ(parsed.report->coalition, c.coalition) << c.body;
    EXPECT_EQ(parsed.report->simulatorDevice, c.device) << c.body;
    // In these cases the origin is simulator exactly when a device was found.
    EXPECT_EQ(parsed.report->origin, c.device ? Origin::simulator : Origin::mac) << c.body;
  }
}

// parseTextHeader scans Key: value lines. The first Command or Process line names the program, the
// first recognised Event line overrides the name's kind, and End time or Date/Time gives the time.
TEST(DiagnosticReportFilesTest, TextHeaders) {
  struct Case {
    std::string header;
    std::optional<Kind> nameKind;
    Parsed expected;
  };
  // Padding turns a missing process line or kind from incomplete into ignored: a short header is
  // treated as possibly still being written.
  const std::string padding(500, '#');
  // Keys match only at the start of a line and with exact case, though the space after the colon
  // is optional. A Process value loses its [pid] suffix and outer spaces. Event text matches
  // regardless of case. An unknown event keeps the name's kind, and with no kind at all the file
  // is ignored.
  const std::vector<Case> cases{
      {"Command: A\nProcess: B [1]\n", Kind::cpuUsage, report("A", Kind::cpuUsage, t0 + 60)},
      {"Process: Foo [123]\nCommand: A\n", Kind::cpuUsage, report("Foo", Kind::cpuUsage, t0 + 60)},
      {"Process:   Foo Bar  \n", Kind::diskWrites, report("Foo Bar", Kind::diskWrites, t0 + 60)},
      {"command: A\n Command: B\nCommand:C\n", Kind::wakeups, report("C", Kind::wakeups, t0 + 60)},
      {"Command: A\nEvent: Disk Writes\nEvent: hang\n", Kind::cpuUsage, report("A", Kind::diskWrites, t0 + 60)},
      {"Command: A\nEvent: SPIN\n", std::nullopt, report("A", Kind::hang, t0 + 60)},
      {"Command: A\nEvent: something else\n", Kind::wakeups, report("A", Kind::wakeups, t0 + 60)},
      {"Command: A\nEvent: something else\n", std::nullopt, Parsed::ignored()},
      {"Command: A\n" + padding, std::nullopt, Parsed::ignored()},
      {"Command: A\n", std::nullopt, Parsed::incomplete()},
      // A resource kind needs a process line.
      {"Event: cpu usage\n" + std::string(23, '#'), Kind::cpuUsage, Parsed::incomplete()},
      {"Event: cpu usage\n" + padding, Kind::cpuUsage, Parsed::ignored()},
      {"Command: \x01\n" + padding, Kind::cpuUsage, Parsed::ignored()},
      // A hang falls back to the name's stem, but not when a process line cleans to nothing.
      {"", Kind::hang, report("Stem", Kind::hang, t0 + 60)},
      {"Command: \x01\n" + padding, Kind::hang, Parsed::ignored()},
      {"Command: A\nEnd time: 2024-03-05 13:07:09 +0000\nDate/Time: 2024-03-05 13:00:00 +0000\n", Kind::hang,
       report("A", Kind::hang, t0)},
      {"Command: A\nDate/Time: 2024-03-05 13:07:09 +0000\n", Kind::hang, report("A", Kind::hang, t0)},
      {"Command: A\nEnd time: garbage\nEnd time: 2024-03-05 13:07:09 +0000\n", Kind::hang, report("A", Kind::hang, t0)},
      // An End time that parses but is not plausible does not fall back to Date/Time.
      {"Command: A\nEnd time: 2000-01-01 00:00:00 +0000\nDate/Time: 2024-03-05 13:07:09 +0000\n", Kind::hang,
       report("A", Kind::hang, t0 + 60)},
      {"Command: A\nResource Coalition: \"co.x\"(1)\nResource Coalition: \"co.y\"\n", Kind::cpuUsage,
       report("A", Kind::cpuUsage, t0 + 60, Origin::mac, std::nullopt, "co.x")},
      {"Command: A\nResource Coalition: co.x\nResource Coalition: \"open\nResource Coalition: \"co.z\"\n",
       Kind::cpuUsage, report("A", Kind::cpuUsage, t0 + 60, Origin::mac, std::nullopt, "co.z")},
      {"Command: Caf\xE9\n", Kind::hang, report("Caf\xEF\xBF\xBD", Kind::hang, t0 + 60)},
  };
  // The name's time is t0 + 60: cases with a plausible header time give t0.
  for (const Case& c : cases) {
    // Resource Coalition takes the first quoted value, and unquoted or unterminated values are
    // skipped. End time wins over Date/Time, and an unreadable End time lets a later one be tried.
    EXPECT_EQ(Files::parseTextHeader(c.header, "Stem", c.nameKind, t0 + 60, fileTime), c.expected) << c.header;
  }
}

TEST(DiagnosticReportFilesTest, TextHeaderLinesAreBounded) {
  // Only the first 200 lines are examined.
  std::string header;
  for (int i = 0; i < 200; ++i) header += "Line: " + std::to_string(i) + "\n";
  EXPECT_EQ(Files::parseTextHeader(header + "Command: Late\n", "Stem", Kind::cpuUsage, t0, fileTime),
            Parsed::ignored());
  // The same Command line placed first is found.
  EXPECT_EQ(Files::parseTextHeader("Command: Early\n" + header, "Stem", Kind::cpuUsage, t0, fileTime),
            report("Early", Kind::cpuUsage, t0));

  // With all 8192 bytes read, the last line may be cut off and is dropped.
  std::string full = "Event: cpu usage\n";
  // The 17-byte Event line, the filler, and the 9 bytes of a newline plus Command: make exactly
  // headerBytes. With X appended, the program sits on a line that reaches the end of the read,
  // which is dropped, so no program remains.
  full += std::string(Files::headerBytes - full.size() - 9, '#') + "\nCommand:";
  ASSERT_EQ(full.size(), Files::headerBytes);
  EXPECT_EQ(Files::parseTextHeader(full + "X", "Stem", std::nullopt, t0, fileTime), Parsed::ignored());
  // Here the Command line ends long before the cut, so only the unterminated filler is dropped.
  std::string complete = "Command: Full\n";
  complete += std::string(Files::headerBytes - complete.size(), '#');
  EXPECT_EQ(Files::parseTextHeader(complete, "Stem", Kind::cpuUsage, t0, fileTime),
            report("Full", Kind::cpuUsage, t0));
}

// jsonStringValue needs the exact quoted key, so "kk" does not match. It allows spaces around the
// colon but not a newline before the value, and decodes escapes. It gives nullopt for an unknown
// escape, an unterminated string or a missing value.
TEST(DiagnosticReportFilesTest, JsonStringValueAfterAKey) {
  EXPECT_EQ(Files::jsonStringValue("k", R"(x "k" : "v")"), "v");
  EXPECT_EQ(Files::jsonStringValue("k", R"("kk":"no", "k":"v")"), "v");
  EXPECT_EQ(Files::jsonStringValue("k", R"("k":"a\\")"), "a\\");
  EXPECT_EQ(Files::jsonStringValue("k", R"("k":"\q")"), std::nullopt);
  EXPECT_EQ(Files::jsonStringValue("k", R"("k": "a\)"), std::nullopt);
  EXPECT_EQ(Files::jsonStringValue("k", R"("k":)"), std::nullopt);
  EXPECT_EQ(Files::jsonStringValue("k", "\"k\":\n\"v\""), std::nullopt);
}

// For an apport .crash file, the last part of ExecutablePath names the program, falling back to
// the name's program. The Date line is local time in the zone passed, Berlin here, giving t0. The
// file time stands in when the date cannot be read, since this name has no time of its own.
TEST(DiagnosticReportFilesTest, ApportCrashFiles) {
  const std::string name = "_usr_bin_gedit.1000.crash";
  const std::string date = "Date: Tue Mar  5 14:07:09 2024\n";
  struct Case {
    std::string label;
    std::string header;
    Parsed expected;
  };
  // ProblemType decides the outcome. Crash is a crash and KernelCrash a kernel panic named kernel,
  // while Package is ignored. A header cut inside its first line is incomplete, and 200 bytes of
  // other text are ignored.
  const std::vector<Case> cases{
      {"a crash at its local date", "ProblemType: Crash\nArchitecture: amd64\n" + date + "ExecutablePath: /usr/bin/gedit-3\n",
       report("gedit-3", Kind::crash, t0)},
      {"without an executable: the name's program", "ProblemType: Crash\n" + date, report("gedit", Kind::crash, t0)},
      {"a date that cannot be read: the file time", "ProblemType: Crash\nDate: yesterday\n",
       report("gedit", Kind::crash, fileTime)},
      {"a kernel crash", "ProblemType: KernelCrash\n" + date, report("kernel", Kind::kernelPanic, t0)},
      {"a package problem", "ProblemType: Package\n" + date, Parsed::ignored()},
      {"still being written", "Proble", Parsed::incomplete()},
      {"not apport's", std::string(200, 'x') + "\n", Parsed::ignored()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Files::parse(name, c.header, fileTime, berlin()), c.expected) << c.label;
  }
}

}  // namespace diagnostic_report_files_test
