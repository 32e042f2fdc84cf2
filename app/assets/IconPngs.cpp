// Build tool: renders the app icon's SVG to the PNG sizes of the hicolor
// theme that trays, menus and task switchers look up where they draw no SVG.
//   quillmere-icon-pngs <icon.svg> <folder> <size>...
// writes <folder>/<size>x<size>/<icon name>.png for each size. Uses Qt's SVG
// image plugin (libqt6svg6), the same one that draws the SVG in the app.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() < 4) {
    std::fprintf(stderr, "usage: quillmere-icon-pngs <icon.svg> <folder> <size>...\n");
    return 2;
  }
  const QString svg = arguments[1];
  const QDir folder(arguments[2]);
  const QString name = QFileInfo(svg).completeBaseName() + QStringLiteral(".png");
  for (qsizetype index = 3; index < arguments.size(); ++index) {
    bool ok = false;
    const int size = arguments[index].toInt(&ok);
    if (!ok || size < 1 || size > 1024) {
      std::fprintf(stderr, "quillmere-icon-pngs: '%s' is not a size\n", qPrintable(arguments[index]));
      return 2;
    }
    QImageReader reader(svg, "svg");
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) {
      std::fprintf(stderr, "quillmere-icon-pngs: cannot draw %s (%s); is Qt's SVG plugin (libqt6svg6) installed?\n",
                   qPrintable(svg), qPrintable(reader.errorString()));
      return 1;
    }
    const QString sizeFolder = QStringLiteral("%1x%1").arg(size);
    if (!folder.mkpath(sizeFolder) || !image.save(folder.filePath(sizeFolder + "/" + name), "PNG")) {
      std::fprintf(stderr, "quillmere-icon-pngs: cannot write %s\n", qPrintable(folder.filePath(sizeFolder)));
      return 1;
    }
  }
  return 0;
}
