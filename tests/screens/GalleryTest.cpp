// Runs the gallery program into the build tree and checks every picture it
// lists: it decodes, has the entry's size and is not blank, in light and dark,
// each also with increased contrast.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <map>

namespace gallery_test {

struct GalleryRun {
  // Stays -1 when the run times out or the program does not exit normally.
  int exitCode = -1;
  QString output;
  QString errors;
};

GalleryRun runGallery(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(QUILLMERE_GALLERY_PATH), arguments);
  // Waits up to 10 minutes (10 × 60 × 1000 ms). On timeout the process is killed and waited for,
  // and the default GalleryRun reports exit code -1 with no output.
  if (!process.waitForFinished(10 * 60 * 1000)) {
    process.kill();
    process.waitForFinished();
    return {};
  }
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// A picture that is not blank: more than one colour, and enough pixels that
// differ from the corner's background.
bool hasDrawing(const QImage& image) {
  const QRgb background = image.pixel(0, 0);
  int differing = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      differing += image.pixel(x, y) != background ? 1 : 0;
    }
  }
  // At least 10 pixels must differ from the top-left pixel; a single-colour picture scores 0.
  return differing >= 10;
}

TEST(GalleryTest, DrawsEveryEntryInEveryAppearanceAtItsSize) {
  // --list prints one line per entry: name, width and height, separated by tabs.
  const GalleryRun list = runGallery({QStringLiteral("--list")});
  ASSERT_EQ(list.exitCode, 0) << list.errors.toStdString();
  // name -> the width and height asked for (0: the screen's own).
  std::map<QString, QSize> entries;
  for (const QString& line : list.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 3) << line.toStdString();
    // Two entries with one name would write to the same picture files.
    EXPECT_FALSE(entries.count(fields[0])) << "the entry " << fields[0].toStdString() << " is listed twice";
    entries[fields[0]] = QSize(fields[1].toInt(), fields[2].toInt());
  }
  ASSERT_FALSE(entries.empty());

  const QString folder = QStringLiteral(QUILLMERE_GALLERY_DIR);
  // Removing the folder first keeps pictures from an earlier run from being counted.
  QDir(folder).removeRecursively();
  const GalleryRun run = runGallery({QStringLiteral("--out"), folder});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();

  QFile manifest(QDir(folder).filePath(QStringLiteral("manifest.tsv")));
  ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.front(), QStringLiteral("file\twidth\theight"));
  QSet<QString> files;
  for (const QString& line : lines.mid(1)) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 3) << line.toStdString();
    const QString& file = fields[0];
    files.insert(file);
    SCOPED_TRACE(file.toStdString());
    // Each manifest row must decode, match its listed size and hold a drawing.
    const QImage image(QDir(folder).filePath(file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(fields[1].toInt(), fields[2].toInt()));
    EXPECT_TRUE(hasDrawing(image));

    QString name = file;
    // Stripping the appearance suffix turns, for example, label-short-dark-contrast.png back into
    // the listed name label-short.
    name.remove(QRegularExpression(QStringLiteral("-(light|dark)(-contrast)?\\.png$")));
    ASSERT_TRUE(entries.count(name)) << "not a listed entry";
    const QSize asked = entries[name];
    // A listed size of 0 leaves that side to the screen, so only nonzero sides are compared.
    if (asked.width() > 0) {
      EXPECT_EQ(image.width(), asked.width());
    }
    if (asked.height() > 0) {
      EXPECT_EQ(image.height(), asked.height());
    }
  }
  const QStringList appearances{QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("light-contrast"),
                                QStringLiteral("dark-contrast")};
  for (const auto& [name, size] : entries) {
    for (const QString& appearance : appearances) {
      EXPECT_TRUE(files.contains(name + QLatin1Char('-') + appearance + QStringLiteral(".png")))
          << name.toStdString() << " " << appearance.toStdString();
    }
  }
  // The file count must be exactly four per entry, so the manifest holds no extra files.
  EXPECT_EQ(files.size(), qsizetype(appearances.size()) * qsizetype(entries.size()));
}

}  // namespace gallery_test
