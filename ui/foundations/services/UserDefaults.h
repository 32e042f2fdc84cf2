#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QSettings>
#include <QVariantMap>

// The app's small stored preferences ("collectorWasSetUp", "timelineSpan",
// …), under the exact key names the app uses. The standard store is an INI
// file at $XDG_CONFIG_HOME/Quillmere/Quillmere.conf (~/.config when the
// variable is unset or not absolute); tests use one in memory. Every write is
// on disk when the call returns. Main thread only.
class UserDefaults {
 public:
  // An empty store in memory.
  UserDefaults();
  // The INI file at `path`.
  explicit UserDefaults(const std::string& path);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The process's store at the standard path.
  static UserDefaults& standard();
  // $XDG_CONFIG_HOME (absolute) or ~/.config, then "Quillmere/Quillmere.conf".
  static std::string standardPath();

  bool contains(const std::string& key) const;
  // The stored value, invalid when absent.
  QVariant value(const std::string& key) const;
  void setValue(const std::string& key, const QVariant& value);
  void remove(const std::string& key);

  // A stored Bool, or the text "true" or "false" (how the INI file keeps a
  // Bool); none for anything else.
  std::optional<bool> boolValue(const std::string& key) const;
  // A stored text; none when absent.
  std::optional<std::string> stringValue(const std::string& key) const;
  // A stored number or a text that is exactly a number; none otherwise.
  std::optional<double> doubleValue(const std::string& key) const;
  std::optional<int64_t> integerValue(const std::string& key) const;

  void setBool(const std::string& key, bool value) { setValue(key, QVariant(value)); }
  void setString(const std::string& key, const std::string& value) {
    setValue(key, QVariant(QString::fromStdString(value)));
  }

  // Where the store lives; empty in memory.
  std::string path() const;

 private:
  std::unique_ptr<QSettings> settings_;
  QVariantMap memory_;
};
