/*
 * Runs systemctl through QProcess under a time limit and turns what it reports into sentences for
 * a person. run merges both output channels and kills a child that outlasts the limit, reporting
 * that with status -1 and a message built by secondsText. foundNoUserManager recognises the tool's
 * wording for a missing user manager. failureSentence and unansweredSentence prefer that
 * explanation, then fall back to quoting the output, then to the bare status.
 */
#include "desktop/linux/Systemctl.h"

#include <QProcess>
#include <QStringList>

#include <charconv>
#include <string_view>

#include "base/UnicodeText.h"

namespace Systemctl {

std::string secondsText(std::chrono::milliseconds limit) {
  const auto milliseconds = limit.count();
  // Whole seconds by integer division: 1500 ms gives "1".
  std::string text = std::to_string(milliseconds / 1000);
  if (const auto fraction = milliseconds % 1000; fraction != 0) {
    // Adding 1000 and dropping the leading "1" pads the fraction to three digits: 5 ms gives
    // "1005", then "005". Trailing zeros go next, so 1500 ms ends as "1.5 s" and 1050 ms as "1.05
    // s".
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.ends_with('0')) {
      digits.pop_back();
    }
    text += "." + digits;
  }
  return text + " s";
}

namespace {

// What the tool said, trimmed, as a quotation; a run that did not end on
// its own carries our words about it instead, which need no quotes.
std::string quotation(const Result& result) {
  const std::string_view words = UnicodeText::trimmingWhiteSpace(result.output);
  // Status -1 means the output is a start error or the timeout text written in run, not the tool's
  // words, so it goes unquoted. Empty output stays empty so callers can fall back to the status.
  if (words.empty() || result.status == -1) {
    return std::string(words);
  }
  return "\u201C" + std::string(words) + "\u201D";
}

std::string noUserManagerSentence(const Result& result) {
  return "No systemd user manager is running for this session, so Quillmere cannot run the collector as a "
         "background service. Log in through a desktop session that starts one (systemctl --user said " +
         quotation(result) + ").";
}

}  // namespace

bool foundNoUserManager(const Result& result) {
  // A run that succeeded never counts as lacking a manager, whatever it printed.
  if (result.status == 0) {
    return false;
  }
  const std::string& output = result.output;
  const auto says = [&output](std::string_view words) { return output.find(words) != std::string::npos; };
  // No user bus at all; or a session bus that has no user manager on it and
  // fails to start one when asked for it by name.
  return (says("Failed to connect to") && says("bus")) || says("Failed to get D-Bus connection") ||
         says("Process org.freedesktop.systemd1 exited with status") ||
         says("The name org.freedesktop.systemd1 was not provided by any .service files");
}

std::string failureSentence(const std::vector<std::string>& arguments, const Result& result) {
  if (foundNoUserManager(result)) {
    return noUserManagerSentence(result);
  }
  std::string command = "systemctl --user";
  for (const std::string& argument : arguments) {
    command += " " + argument;
  }
  const std::string said = quotation(result);
  if (said.empty()) {
    return command + " ended with status " + std::to_string(result.status) + ".";
  }
  return command + " failed: " + said + ".";
}

std::string unansweredSentence(const Result& result) {
  if (foundNoUserManager(result)) {
    return noUserManagerSentence(result);
  }
  const std::string said = quotation(result);
  if (said.empty()) {
    return "Quillmere could not ask the systemd user manager about the collector (systemctl --user ended with "
           "status " + std::to_string(result.status) + ").";
  }
  // With status -1 the words come from the process start or the time limit, so "systemctl --user
  // said" would put them in the tool's mouth.
  return "Quillmere could not ask the systemd user manager about the collector: " +
         std::string(result.status == -1 ? "" : "systemctl --user said ") + said + ".";
}

Result run(const Tool& tool, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) {
    list << QString::fromStdString(argument);
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setInputChannelMode(QProcess::ForwardedInputChannel);
  process.start(QString::fromStdString(tool.program), list, QIODevice::ReadOnly);
  // The limit applies separately to starting and to finishing, so one run can take up to twice the
  // limit.
  if (!process.waitForStarted(static_cast<int>(tool.timeLimit.count()))) {
    // A run that never started skips the log callback; errorString carries the reason.
    return Result{-1, process.errorString().toStdString()};
  }
  Result result;
  if (!process.waitForFinished(static_cast<int>(tool.timeLimit.count()))) {
    process.kill();
    // After kill, waiting without a limit reaps the child before the timeout result is built.
    process.waitForFinished(-1);
    result = Result{-1, "systemctl did not finish within " + secondsText(tool.timeLimit)};
  } else {
    const QByteArray output = process.readAll();
    result.output = UnicodeText::replacingInvalidUtf8(std::string_view(output.constData(), output.size()));
    // A child ended by a signal reports -1 rather than whatever exitCode returns.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  if (tool.log) {
    tool.log(arguments, result.status);
  }
  return result;
}

}  // namespace Systemctl
