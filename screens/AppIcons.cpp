/*
 * Finds app icons on a Linux desktop. A per-identifier cache calls its lookup once for each
 * identifier. The lookup reads "<id>.desktop" from the XDG data folders and takes its Icon value.
 * It loads that value as a file path, or as a name searched in each folder's hicolor theme and
 * pixmaps and then in the current icon theme. appIcon and appOrSymbolIcon use one process-wide
 * cache whose lookup rebuilds the folder list from the environment on every miss.
 */
#include "screens/AppIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QStringList>

#include <array>

#include "platform/AppIdentities.h"
#include "platform/linux/DesktopEntryFiles.h"

std::optional<QImage> AppIconCache::icon(const std::optional<std::string>& bundleID) {
  if (!bundleID || bundleID->empty()) {
    return std::nullopt;
  }
  // An absence that was remembered is returned here too, so an identifier with no icon is never
  // looked up again.
  if (const auto found = entries_.find(*bundleID); found != entries_.end()) {
    return found->second;
  }
  std::optional<QImage> image = lookup_ ? lookup_(*bundleID) : std::nullopt;
  // A null image is stored as none, so callers only ever receive images they can draw.
  if (image && image->isNull()) {
    image.reset();
  }
  entries_.emplace(*bundleID, image);
  return image;
}

namespace AppIcons {
namespace {

// Theme sizes tried for an icon name, largest first.
constexpr std::array<int, 9> themeSizes{512, 256, 128, 96, 64, 48, 32, 24, 16};

std::optional<QImage> loaded(const QString& path) {
  if (!QFileInfo(path).isFile()) {
    return std::nullopt;
  }
  QImage image(path);
  if (image.isNull()) {
    return std::nullopt;
  }
  return image;
}

std::optional<QImage> namedIcon(const QString& name, const DataFolders& folders) {
  for (const std::string& folder : folders.all()) {
    const QDir data(QString::fromStdString(folder));
    // Sizes are tried largest first, so a 512 icon beats a 48 one in the same folder. Any match in
    // an earlier folder wins over later folders, whatever its size.
    for (const int size : themeSizes) {
      const QString path = QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name);
      if (auto image = loaded(data.filePath(path))) {
        return image;
      }
    }
    for (const char* suffix : {".png", ".xpm"}) {
      if (auto image = loaded(data.filePath(QStringLiteral("pixmaps/") + name + QLatin1String(suffix)))) {
        return image;
      }
    }
  }
  // The icon theme is asked only when no data folder has the file. Its last listed size is used,
  // or 128 × 128 when it lists none.
  const QIcon themed = QIcon::fromTheme(name);
  if (themed.isNull()) {
    return std::nullopt;
  }
  const QList<QSize> sizes = themed.availableSizes();
  const QSize size = sizes.isEmpty() ? QSize(128, 128) : sizes.back();
  QImage image = themed.pixmap(size).toImage();
  if (image.isNull()) {
    return std::nullopt;
  }
  return image;
}

}  // namespace

DataFolders DataFolders::fromEnvironment() {
  std::vector<std::string> folders = platform::appDataFolders();
  DataFolders result;
  // The first folder is the home one; with no folders at all, home stays empty and so does system.
  if (!folders.empty()) {
    result.home = folders.front();
    result.system.assign(folders.begin() + 1, folders.end());
  }
  return result;
}

std::vector<std::string> DataFolders::all() const {
  std::vector<std::string> folders{home};
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

bool isUsableID(const std::string& bundleID) {
  // Refusing a leading dot, any slash and NUL keeps "../x" or "a/b" from naming a file outside the
  // applications folders.
  return !bundleID.empty() && bundleID.front() != '.' && bundleID.find('/') == std::string::npos &&
         bundleID.find('\0') == std::string::npos;
}

std::optional<std::string> iconName(const std::string& desktopEntry) {
  bool inEntryGroup = false;
  for (const QString& rawLine : QString::fromStdString(desktopEntry).split(QLatin1Char('\n'))) {
    const QString line = rawLine.trimmed();
    // Each group header decides whether the keys after it count, so only keys under [Desktop
    // Entry] are read, and the first non-empty Icon value wins.
    if (line.startsWith(QLatin1Char('['))) {
      inEntryGroup = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntryGroup || line.startsWith(QLatin1Char('#'))) {
      continue;
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // Requiring equals > 0 skips lines that start with '='. Localised keys such as "Icon[de]" do
    // not match the plain key.
    if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Icon")) {
      const QString value = line.mid(equals + 1).trimmed();
      if (!value.isEmpty()) {
        return value.toStdString();
      }
    }
  }
  return std::nullopt;
}

std::optional<QImage> desktopEntryIcon(const std::string& bundleID, const DataFolders& folders) {
  if (!isUsableID(bundleID)) {
    return std::nullopt;
  }
  const QString file = QStringLiteral("applications/") + QString::fromStdString(bundleID) + QStringLiteral(".desktop");
  for (const std::string& folder : folders.all()) {
    // Read as every reader of entries reads them: a FIFO or device there
    // never blocks the main thread, and no entry is read past the limit.
    const std::optional<std::string> text =
        platform::desktopfiles::readText(QDir(QString::fromStdString(folder)).filePath(file).toStdString());
    // A missing or unreadable file moves on to the next folder. The first entry that is read
    // decides the result, even when it has no usable Icon.
    if (!text) {
      continue;
    }
    const std::optional<std::string> icon = iconName(*text);
    if (!icon) {
      return std::nullopt;
    }
    const QString name = QString::fromStdString(*icon);
    if (QDir::isAbsolutePath(name)) {
      return loaded(name);
    }
    // A theme name is one file name.
    if (name.contains(QLatin1Char('/'))) {
      return std::nullopt;
    }
    return namedIcon(name, folders);
  }
  return std::nullopt;
}

}  // namespace AppIcons

std::optional<QImage> appIcon(const std::optional<std::string>& bundleID) {
  // The cache is built on the first call and lives for the rest of the process.
  static AppIconCache cache([](const std::string& id) {
    return AppIcons::desktopEntryIcon(id, AppIcons::DataFolders::fromEnvironment());
  });
  return cache.icon(bundleID);
}

GroupIcon appOrSymbolIcon(const std::optional<std::string>& bundleID, const std::string& symbol) {
  if (std::optional<QImage> image = appIcon(bundleID)) {
    return GroupIcon::image(std::move(*image));
  }
  return GroupIcon::symbol(symbol);
}
