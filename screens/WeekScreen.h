#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/foundations/program/StateMessage.h"
#include "design/TimelineParts.h"
#include "screens/ScreenScroll.h"
#include "screens/SectionBody.h"
#include "screens/SectionBodyCards.h"
#include "ui/features/week/WeekContent.h"

class LoadingCard;
class NoticeCard;
class PairedDayBars;
class QGridLayout;
class QVBoxLayout;
class RowButton;
class SectionHeader;
class TextLabel;

// The Week section: this week against last week. Below the header, the
// notice; or the tiles (three per row from a content width of 560, else one;
// two side by side without a battery),
// the chart card (energy, or CPU where energy is not measured) with the
// paired day bars, the resolved findings that came back and the notes; or while no week has been read, the loading card. A
// regression's row opens its finding through `openFinding`.
class WeekScreen : public ScreenScroll {
  Q_OBJECT

 public:
  struct Fields {
    // Absent while no week has been read.
    std::optional<WeekContent> content;
    // Takes the place of the content.
    std::optional<StateMessage> message;
    // Called with a regression's finding id.
    std::function<void(const std::string&)> openFinding;
  };

  static constexpr int spacing = 16;
  static constexpr int tileSpacing = 14;
  static constexpr int initialWidth = 952;
  static constexpr double threeTilesWidth = 560;
  static constexpr double dayBarsHeight = 120;
  static constexpr const char* title = "Week";
  static constexpr const char* loadingText = "Reading the week…";

  // 3 from a width of 560, else 1.
  static int tilesPerRow(double width) { return width >= threeTilesWidth ? 3 : 1; }
  // The tile positions of each grid row: rows start at 0, perRow, 2 × perRow
  // and so on; the last may hold fewer.
  static std::vector<std::vector<size_t>> tileRows(size_t count, int perRow);
  // "bolt" for energy, "cpu" for CPU, "battery.75percent" for battery, else
  // "exclamationmark.magnifyingglass".
  static std::string tileSymbol(const std::string& id);
  // A tile as drawn: its chip from the comparison, severity or else neutral.
  static StatTile::Fields tileFields(const WeekTile& tile);

  explicit WeekScreen(Fields fields, QWidget* parent = nullptr);

  // The host's new fields; the measured width stays.
  void update(Fields fields);

  SectionBody body() const { return sectionBody(fields_.message.has_value(), fields_.content.has_value()); }
  // The content width last measured; 952 until the first measurement.
  int measuredWidth() const { return width_; }

  SectionHeader* header() const { return header_; }
  // Each is null unless the body shows it.
  NoticeCard* noticeCard() const { return cards_.notice(); }
  LoadingCard* loadingCard() const { return cards_.loading(); }
  QWidget* contentBlocks() const { return blocks_; }
  // The tiles in content order, the day bars, the regression rows and the notes.
  const std::vector<StatTile*>& tiles() const { return tiles_; }
  PairedDayBars* dayBars() const { return dayBars_; }
  TextLabel* regressionsEmptyLabel() const { return regressionsEmpty_; }
  const std::vector<RowButton*>& regressionRows() const { return regressionRows_; }
  const std::vector<TextLabel*>& noteLabels() const { return notes_; }
  // The widgets of the content column, top to bottom: the tile grid, the
  // chart card, the regressions card, then one per note.
  std::vector<QWidget*> blockWidgets() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  void buildContent(const WeekContent& content);
  void buildTiles();
  QWidget* chartCard(const WeekContent& content);
  QWidget* regressionsCard(const WeekContent& content);

  Fields fields_;
  int width_ = initialWidth;
  QVBoxLayout* column_;
  SectionHeader* header_;
  SectionBodyCards cards_{loadingText};
  QWidget* blocks_ = nullptr;
  QWidget* tileGrid_ = nullptr;
  std::vector<StatTile*> tiles_;
  PairedDayBars* dayBars_ = nullptr;
  TextLabel* regressionsEmpty_ = nullptr;
  std::vector<RowButton*> regressionRows_;
  std::vector<TextLabel*> notes_;
};
