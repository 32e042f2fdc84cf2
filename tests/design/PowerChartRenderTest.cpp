// Renders of fixed power charts, light and dark, written as PNG files under
// the build tree for people to look at, and checked for the marks that must
// or must not appear.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

#include "design/DesignColor.h"
#include "design/PowerChart.h"
#include "design/PowerChartInteraction.h"

namespace {

constexpr double ten = 36000;  // 10:00 on some day

// Sets the appearance for one test and restores light afterwards.
class AppearanceScope {
 public:
  explicit AppearanceScope(Appearance appearance) { setCurrentAppearance(appearance); }
  ~AppearanceScope() { setCurrentAppearance(Appearance::light); }
  AppearanceScope(const AppearanceScope&) = delete;
  AppearanceScope& operator=(const AppearanceScope&) = delete;
};

const char* nameOf(Appearance appearance) { return appearance == Appearance::dark ? "dark" : "light"; }

// The chart on a card, as a screen shows it, saved as renders/<name>-<appearance>.png.
QImage render(PowerChart& chart, QSize size, const std::string& name, Appearance appearance) {
  chart.resize(size);
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Palette::underPage().color());
  {
    QPainter painter(&image);
    painter.fillRect(image.rect(), Palette::windowCard().color());
  }
  chart.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/renders");
  QDir().mkpath(folder);
  image.save(folder + QStringLiteral("/%1-%2.png").arg(QString::fromStdString(name), nameOf(appearance)));
  return image;
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// Whether any pixel of the rows first … last has a colour near `color`.
bool hasColor(const QImage& image, QColor color, int first = 0, int last = -1) {
  if (last < 0) {
    last = image.height() - 1;
  }
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (near(image.pixelColor(x, y), color)) {
        return true;
      }
    }
  }
  return false;
}

// A 360 × 106 chart over an hour up to 10 W: the zero line at y 100, ten points to the watt.
PowerChartFields anHour() {
  PowerChartFields chart;
  for (int minute = 0; minute <= 60; minute += 2) {
    chart.points.push_back({ten + minute * 60.0, 3 + 2.5 * std::sin(minute / 6.0) + (minute % 10 == 0 ? 1.5 : 0)});
  }
  chart.domain = {ten, ten + 3600};
  chart.maximum = 10;
  chart.lineWidth = 2;
  return chart;
}

const QSize size(360, 106);

class PowerChartRender : public testing::TestWithParam<Appearance> {};

TEST_P(PowerChartRender, AFullChartWithItsCallouts) {
  const AppearanceScope scope(GetParam());
  std::optional<double> selected = ten + 20 * 60;
  std::optional<InstantRange> range = InstantRange{ten + 40 * 60, ten + 50 * 60};
  PowerChartFields fields = anHour();
  fields.band = ChartBand{ten + 6 * 60, ten + 14 * 60, ""};
  fields.reference = ReferenceLine{3.95, "usual 4.0 W", true};  // on a pixel row's middle
  fields.showsEndDot = true;
  fields.selection = Binding<std::optional<double>>::to(selected);
  fields.rangeSelection = Binding<std::optional<InstantRange>>::to(range);
  PowerChart chart(fields);
  const QImage selectedImage = render(chart, size, "power-chart-selected", GetParam());
  EXPECT_TRUE(hasColor(selectedImage, Palette::neutral().color()));

  fields.previewHover = ten + 31 * 60;
  fields.hoverDetail = [](const PowerPoint&) { return std::optional<std::string>("Safari and 3 more"); };
  chart.setFields(fields);
  const QImage hovered = render(chart, size, "power-chart-hovered", GetParam());
  EXPECT_NE(hovered, selectedImage);
}

TEST_P(PowerChartRender, AReferenceAboveTheScaleLeavesNoDots) {
  const AppearanceScope scope(GetParam());
  PowerChartFields fields = anHour();
  // On a pixel row's middle, so whole dots show the reference colour itself.
  fields.reference = ReferenceLine{4.95, "usual", false};
  PowerChart chart(fields);
  EXPECT_TRUE(hasColor(render(chart, size, "power-chart-reference", GetParam()), Palette::neutral().color()));

  fields.reference->watts = 10.5;
  chart.setFields(fields);
  EXPECT_FALSE(hasColor(render(chart, size, "power-chart-reference-above", GetParam()), Palette::neutral().color()));
}

TEST_P(PowerChartRender, APointAboveTheScaleTouchesTheTopRow) {
  const AppearanceScope scope(GetParam());
  PowerChartFields fields = anHour();
  PowerChart chart(fields);
  EXPECT_FALSE(hasColor(render(chart, size, "power-chart-within", GetParam()), Palette::data().color(), 0, 0));

  fields.points[10].watts = 14;
  fields.points[11].watts = 30;
  fields.showsEndDot = true;
  fields.points.back().watts = 12;
  chart.setFields(fields);
  const QImage image = render(chart, size, "power-chart-above", GetParam());
  EXPECT_TRUE(hasColor(image, Palette::data().color(), 0, 0));
  EXPECT_FALSE(hasColor(image, Palette::data().color(), image.height() - 4, image.height() - 1));
}

TEST_P(PowerChartRender, AnEmptyChartKeepsItsZeroLineBandAndReference) {
  const AppearanceScope scope(GetParam());
  PowerChartFields fields = anHour();
  fields.points.clear();
  fields.showsEndDot = true;
  fields.band = ChartBand{ten + 6 * 60, ten + 14 * 60, ""};
  fields.reference = ReferenceLine{4.95, "usual", false};
  PowerChart chart(fields);
  const QImage image = render(chart, size, "power-chart-empty", GetParam());
  EXPECT_TRUE(hasColor(image, Palette::neutral().color()));
  EXPECT_FALSE(hasColor(image, Palette::data().color()));
}

INSTANTIATE_TEST_SUITE_P(Appearances, PowerChartRender, testing::Values(Appearance::light, Appearance::dark),
                         [](const testing::TestParamInfo<Appearance>& info) { return nameOf(info.param); });

}  // namespace
