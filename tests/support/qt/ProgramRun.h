#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>
#include <vector>

namespace testing_support {

// What a program run to its end wrote and how it ended.
struct ProgramRun {
  int exitCode = -1;  // -1: it crashed, or did not end in time and was killed
  std::string output;
  std::string errors;
};

// Runs the program with these arguments and this environment in `directory`
// until it ends, killing it after `milliseconds`; what it wrote until then is
// kept either way.
inline ProgramRun runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                           const QProcessEnvironment& environment, const std::string& directory, int milliseconds) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(directory));
  QStringList list;
  for (const std::string& argument : arguments) {
    list << QString::fromStdString(argument);
  }
  process.start(QString::fromStdString(program), list);
  const bool ended = process.waitForFinished(milliseconds);
  if (!ended) {
    process.kill();
    process.waitForFinished();
  }
  ProgramRun result;
  result.exitCode = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  result.output = process.readAllStandardOutput().toStdString();
  result.errors = process.readAllStandardError().toStdString();
  return result;
}

}  // namespace testing_support
