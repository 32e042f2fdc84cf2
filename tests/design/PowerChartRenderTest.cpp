// Renders of fixed power charts, light and dark, written as PNG files under
// the build tree for people to look at, and checked for the marks that must
// or must not appear.
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>

#include "design/DesignColor.h"
#include "design/PowerChart.h"
#include "design/PowerChartInteraction.h"
#include "tests/support/qt/WidgetRender.h"

namespace power_chart_render_test {

constexpr double ten = 36000;  // 10:00 on some day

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

// Renders the chart light and dark as <name>-light.png and <name>-dark.png
// and checks, in both, whether a palette colour shows in the rows first … last.
void expectColor(PowerChart& chart, const char* name, const DynamicColor& color, bool shows, int first = 0,
                 int last = -1) {
  const WidgetRender::LightAndDark renders = WidgetRender::renderLightAndDark(chart, QString::fromLatin1(name));
  EXPECT_EQ(hasColor(renders.light, color.color(Appearance::light), first, last), shows) << name << " light";
  EXPECT_EQ(hasColor(renders.dark, color.color(Appearance::dark), first, last), shows) << name << " dark";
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

TEST(PowerChartRender, AFullChartWithItsCallouts) {
  std::optional<double> selected = ten + 20 * 60;
  std::optional<InstantRange> range = InstantRange{ten + 40 * 60, ten + 50 * 60};
  PowerChartFields fields = anHour();
  fields.band = ChartBand{ten + 6 * 60, ten + 14 * 60, ""};
  fields.reference = ReferenceLine{3.95, "usual 4.0 W", true};  // on a pixel row's middle
  fields.showsEndDot = true;
  fields.selection = Binding<std::optional<double>>::to(selected);
  fields.rangeSelection = Binding<std::optional<InstantRange>>::to(range);
  PowerChart chart(fields);
  chart.resize(size);
  expectColor(chart, "power-chart-selected", PowerChartDrawing::referenceColor(), true);

  fields.previewHover = ten + 31 * 60;
  fields.hoverDetail = [](const PowerPoint&) { return std::optional<std::string>("Safari and 3 more"); };
  chart.setFields(fields);
  expectColor(chart, "power-chart-hovered", PowerChartDrawing::referenceColor(), true);
}

TEST(PowerChartRender, AReferenceAboveTheScaleLeavesNoDots) {
  PowerChartFields fields = anHour();
  // On a pixel row's middle, so whole dots show the reference colour itself.
  fields.reference = ReferenceLine{4.95, "usual", false};
  PowerChart chart(fields);
  chart.resize(size);
  expectColor(chart, "power-chart-reference", PowerChartDrawing::referenceColor(), true);

  fields.reference->watts = 10.5;
  chart.setFields(fields);
  expectColor(chart, "power-chart-reference-above", PowerChartDrawing::referenceColor(), false);
}

TEST(PowerChartRender, APointAboveTheScaleTouchesTheTopRow) {
  PowerChartFields fields = anHour();
  PowerChart chart(fields);
  chart.resize(size);
  expectColor(chart, "power-chart-within", Palette::data(), false, 0, 0);

  fields.points[10].watts = 14;
  fields.points[11].watts = 30;
  fields.showsEndDot = true;
  fields.points.back().watts = 12;
  chart.setFields(fields);
  expectColor(chart, "power-chart-above", Palette::data(), true, 0, 0);
}

TEST(PowerChartRender, AnEmptyChartKeepsItsZeroLineBandAndReference) {
  PowerChartFields fields = anHour();
  fields.points.clear();
  fields.showsEndDot = true;
  fields.band = ChartBand{ten + 6 * 60, ten + 14 * 60, ""};
  fields.reference = ReferenceLine{4.95, "usual", false};
  PowerChart chart(fields);
  chart.resize(size);
  expectColor(chart, "power-chart-empty", PowerChartDrawing::referenceColor(), true);
  expectColor(chart, "power-chart-empty", Palette::data(), false);
}

}  // namespace power_chart_render_test
