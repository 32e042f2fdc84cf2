#pragma once

// The environment the smoke programs start the real app in: a home, XDG
// folders and a private runtime folder (0700) inside `folder`, on the X
// display the program itself runs on; and the same for the app a smoke
// program makes in its own process.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <utility>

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

// Puts this process in a home of its own inside `home`, for the app it makes:
// its settings and files there, a private runtime folder and no session bus,
// so that no systemd user manager answers it.
inline void isolateThisProcess(const QTemporaryDir& home) {
  QDir(home.path()).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  for (const auto& [name, below] :
       {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/config"}, std::pair{"XDG_DATA_HOME", "/data"},
        std::pair{"XDG_STATE_HOME", "/state"}, std::pair{"XDG_RUNTIME_DIR", "/runtime"}}) {
    qputenv(name, (home.path() + QString::fromLatin1(below)).toLocal8Bit());
  }
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}
