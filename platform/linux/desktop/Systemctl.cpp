/*
 * Runs a systemctl-style tool as a child process under a time limit and collects its merged stdout
 * and stderr, repaired to valid UTF-8, together with its exit status; it also formats the time
 * limit as seconds for the timeout message.
 */
#include "platform/linux/desktop/Systemctl.h"

#include <QProcess>
#include <QStringList>

#include <charconv>

#include "app/DebugLog.h"
#include "core/common/UnicodeText.h"

namespace Systemctl {

std::string secondsText(std::chrono::milliseconds limit) {
  const auto milliseconds = limit.count();
  std::string text = std::to_string(milliseconds / 1000);
  if (const auto fraction = milliseconds % 1000; fraction != 0) {
    // Adding 1000 and dropping the first digit pads the fraction to three digits: 1050 ms gives
    // fraction 50, then "1050", then "050", which is trimmed to "05", so the text is "1.05 s".
    std::string digits = std::to_string(1000 + fraction).substr(1);
    while (digits.ends_with('0')) {
      digits.pop_back();
    }
    text += "." + digits;
  }
  return text + " s";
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
  if (!process.waitForStarted(static_cast<int>(tool.timeLimit.count()))) {
    return Result{-1, process.errorString().toStdString()};
  }
  Result result;
  // Starting and finishing are each given the full limit. On timeout the child is killed and then
  // waited for without a limit, so it has exited before the result is built; a failed start uses
  // status -1 as well.
  if (!process.waitForFinished(static_cast<int>(tool.timeLimit.count()))) {
    process.kill();
    process.waitForFinished(-1);
    result = Result{-1, "systemctl did not finish within " + secondsText(tool.timeLimit)};
  } else {
    const QByteArray output = process.readAll();
    result.output = UnicodeText::replacingInvalidUtf8(std::string_view(output.constData(), output.size()));
    // A crashed child also gives -1, because its exit code carries no meaning.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  DebugLog::systemctl(arguments, result.status);
  return result;
}

}  // namespace Systemctl
