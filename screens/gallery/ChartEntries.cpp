// The power chart's callouts: the hover callout with a detail line over a
// moment, and the selected moment's label, each on a card as the screens
// draw the chart; and a chart whose line stops where nothing was recorded.
#include <cmath>
#include <optional>
#include <string>

#include "design/Card.h"
#include "design/PowerChart.h"
#include "screens/ChartTexts.h"
#include "screens/gallery/GalleryEntry.h"

namespace {

// An hour up to 10 W, from 10:00 UTC on 14 November 2023.
constexpr double start = 1699956000;

PowerChartFields anHour() {
  PowerChartFields chart;
  chart.monthDay = ChartTexts::monthDay;
  for (int minute = 0; minute <= 60; ++minute) {
    chart.points.push_back({start + minute * 60.0, 3.2 + 2.4 * std::sin(minute / 7.0) + (minute % 12 == 0 ? 1.4 : 0)});
  }
  chart.domain = {start, start + 3600};
  chart.maximum = 10;
  chart.lineWidth = 2;
  chart.showsEndDot = true;
  chart.reference = ReferenceLine{3.5, "3.5 W lasts a full day", false};
  return chart;
}

QWidget* onCard(PowerChartFields fields) {
  auto* card = new Card({14, 16, 14, 16}, 18, 0);
  auto* chart = new PowerChart(std::move(fields));
  chart->setFixedSize(360, 140);
  card->addWidget(chart);
  return card;
}

}  // namespace

void addChartEntries(GalleryEntries& entries) {
  entries.push_back({"powerChart", "hoverCallout", 392, 0, false, [] {
                       PowerChartFields fields = anHour();
                       fields.showsHover = true;
                       fields.previewHover = start + 23 * 60;
                       fields.hoverDetail = [](const PowerPoint&) {
                         return std::optional<std::string>("Firefox and 3 more");
                       };
                       return onCard(std::move(fields));
                     }});
  entries.push_back({"powerChart", "selectedLabel", 392, 0, false, [] {
                       PowerChartFields fields = anHour();
                       fields.selection = heldBinding<std::optional<double>>(start + 41 * 60);
                       return onCard(std::move(fields));
                     }});
  // Nothing recorded from 10:15 to 10:35, and one lone reading at 10:45.
  entries.push_back({"powerChart", "gaps", 392, 0, false, [] {
                       PowerChartFields fields = anHour();
                       std::erase_if(fields.points, [](const PowerPoint& point) {
                         const double minute = (point.date - start) / 60;
                         return (minute > 15 && minute < 35) || (minute > 42 && minute < 45) ||
                                (minute > 45 && minute < 48);
                       });
                       fields.gaps = {{start + 15 * 60, start + 35 * 60},
                                      {start + 42 * 60, start + 44.5 * 60},
                                      {start + 45.5 * 60, start + 48 * 60}};
                       return onCard(std::move(fields));
                     }});
}
