#pragma once

// The environment the smoke programs start the real app in: a home, XDG
// folders and a private runtime folder (0700) inside `folder`, on the X
// display the program itself runs on.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

inline QProcessEnvironment isolatedHomeEnvironment(const QTemporaryDir& folder) {
  QDir(folder.path()).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(folder.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("HOME", folder.path());
  environment.insert("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")));
  environment.insert("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")));
  environment.insert("XDG_RUNTIME_DIR", folder.filePath(QStringLiteral("runtime")));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  return environment;
}
