/*
 * Keeps preferences either in a QSettings INI file or, when no path was given, in a QVariantMap
 * held in memory; every accessor branches on whether settings_ exists, so one object never mixes
 * the two stores. Writes and removals on the file are synced at once. The typed readers all go
 * through value() and turn its QVariant into a plain C++ value, accepting text as well, because a
 * value read back from the INI file can arrive as a string.
 */
#include "ui/foundations/services/UserDefaults.h"

#include "platform/HomeFolder.h"

// No QSettings is made, so settings_ stays null and every call below uses memory_.
UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(const std::string& path)
    : settings_(std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  // Built on the first call and kept for the life of the process; C++ runs this initialisation
  // once even when two threads reach it together.
  static UserDefaults defaults(standardPath());
  return defaults;
}

std::string UserDefaults::standardPath() { return platform::configFolder() + "/Quillmere/Quillmere.conf"; }

bool UserDefaults::contains(const std::string& key) const {
  const QString name = QString::fromStdString(key);
  return settings_ ? settings_->contains(name) : memory_.contains(name);
}

QVariant UserDefaults::value(const std::string& key) const {
  const QString name = QString::fromStdString(key);
  return settings_ ? settings_->value(name) : memory_.value(name);
}

void UserDefaults::setValue(const std::string& key, const QVariant& value) {
  const QString name = QString::fromStdString(key);
  if (settings_) {
    // sync() writes the file now rather than when QSettings chooses, so the value is on disk when
    // setValue returns; remove below does the same.
    settings_->setValue(name, value);
    settings_->sync();
  } else {
    memory_.insert(name, value);
  }
}

void UserDefaults::remove(const std::string& key) {
  const QString name = QString::fromStdString(key);
  if (settings_) {
    settings_->remove(name);
    settings_->sync();
  } else {
    memory_.remove(name);
  }
}

std::optional<bool> UserDefaults::boolValue(const std::string& key) const {
  const QVariant stored = value(key);
  // A Bool set through setBool on the in-memory store arrives here as Bool; the same value read
  // back from the INI file arrives as text and is handled below.
  if (stored.typeId() == QMetaType::Bool) {
    return stored.toBool();
  }
  if (stored.typeId() == QMetaType::QString) {
    const QString text = stored.toString();
    // Only the exact lowercase words count: "True" or "1" give none.
    if (text == QLatin1String("true")) {
      return true;
    }
    if (text == QLatin1String("false")) {
      return false;
    }
  }
  return std::nullopt;
}

std::optional<std::string> UserDefaults::stringValue(const std::string& key) const {
  const QVariant stored = value(key);
  // A number stored under the key gives none rather than its text.
  if (stored.typeId() != QMetaType::QString) {
    return std::nullopt;
  }
  return stored.toString().toStdString();
}

std::optional<double> UserDefaults::doubleValue(const std::string& key) const {
  const QVariant stored = value(key);
  bool ok = false;
  double number = 0;
  // Only numeric and text types are tried; for any other, such as the invalid QVariant of a
  // missing key, ok stays false and the result is none.
  switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      number = stored.toDouble(&ok);
      break;
    case QMetaType::QString:
      // QString's conversion reads the "C" form whatever the locale.
      number = stored.toString().toDouble(&ok);
      break;
    default:
      break;
  }
  return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<int64_t> UserDefaults::integerValue(const std::string& key) const {
  const QVariant stored = value(key);
  bool ok = false;
  qlonglong number = 0;
  // Double, Float and ULongLong are not among these cases, so a stored value of those types gives
  // none.
  switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
      number = stored.toLongLong(&ok);
      break;
    case QMetaType::QString:
      // The text must be a whole integer: "42" gives 42, while "4.2" fails toLongLong and gives
      // none.
      number = stored.toString().toLongLong(&ok);
      break;
    default:
      break;
  }
  return ok ? std::optional<int64_t>(number) : std::nullopt;
}

std::string UserDefaults::path() const { return settings_ ? settings_->fileName().toStdString() : std::string(); }
