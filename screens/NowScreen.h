#pragma once

#include <optional>
#include <vector>

#include <QPointer>

#include "design/Binding.h"
#include "screens/NowActions.h"
#include "screens/NowLayout.h"
#include "screens/ScreenScroll.h"
#include "ui/foundations/text/ClosedDateRange.h"
#include "ui/foundations/content/NowChartMetric.h"
#include "ui/foundations/live/NowRange.h"
#include "ui/features/now/NowWindowContent.h"

class AwakeNoticeView;
class HappeningCard;
class NoticeCard;
class NowEnergyCard;
class NowHeroCard;
class NowSideColumn;
class NowTiles;
class QShortcut;
class QVBoxLayout;

// The Now section of the main window: the content's notice, the hero card,
// and the energy list with the awake notice, the tiles and the happening
// card, either in a side column 300 wide (wide, from a content width of 796)
// or in the section's own column (below that; the hero stacks its headline
// above the chart below 640, and the tiles come 4 to a row from 560). The
// first layout is wide, before any width is measured.
//
// While a moment or a span is picked, Escape, a click on the background and
// the energy card's "Back to live" clear both selections. Every binding is
// optional; without one the control that needs it is left out, and a missing
// selection counts as none. The host hands in new fields whenever something
// changed; the energy card keeps its state, except when the layout moves
// between wide and the others, which builds it anew in its other place.
class NowScreen : public ScreenScroll {
  Q_OBJECT

 public:
  struct Fields {
    NowWindowContent content;
    NowActions actions;
    std::optional<Binding<NowRange>> range;
    std::optional<Binding<std::optional<Date>>> selection;
    std::optional<Binding<NowChartMetric>> metric;
    std::optional<Binding<std::optional<ClosedDateRange>>> rangeSelection;
    // A date the chart shows its hover read-out at; the host passes none.
    std::optional<Date> previewHover;
  };

  static constexpr int initialWidth = 952;
  static constexpr int spacing = 16;

  explicit NowScreen(Fields fields, QWidget* parent = nullptr);

  void update(Fields fields);
  const Fields& fields() const { return fields_; }

  // A moment or a span is picked: the screen shows the past, not the live state.
  bool isShowingMoment() const;
  // Clears the picked moment, then the picked span, through the bindings present.
  void backToLive();

  // The content width last measured; 952 until the first measurement.
  int measuredWidth() const { return width_; }
  NowLayout currentLayout() const { return NowLayouts::forWidth(width_); }
  // Tiles per row in the section's own column (the side column has 2).
  int tilesPerRow() const { return NowLayouts::tilesPerRow(width_); }

  // Null without a notice.
  NoticeCard* noticeCard() const { return notice_; }
  NowHeroCard* heroCard() const { return hero_; }
  NowEnergyCard* energyCard() const { return energy_; }
  // Only in the wide layout.
  NowSideColumn* sideColumn() const { return side_; }
  // Wherever they are shown now; the awake notice is null without one.
  AwakeNoticeView* awakeNotice() const;
  NowTiles* tiles() const;
  HappeningCard* happeningCard() const;
  // The Escape key's way back to live; null while no moment is shown.
  QShortcut* escapeShortcut() const { return escape_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void measured(int width);
  void arrange();
  void dropLowerBlocks();
  // Whether the awake notice, tiles and happening card shown can stay for
  // the current fields at `layout`; the tiles take their new figures then.
  bool keepsLowerBlocks(NowLayout layout);
  NowActions forwardedActions();
  void syncMoment();
  void backgroundTap();
  std::function<void()> backToLiveCallback();

  Fields fields_;
  int width_ = initialWidth;
  bool showedMoment_ = false;

  QVBoxLayout* column_;
  NoticeCard* notice_ = nullptr;
  NowHeroCard* hero_ = nullptr;
  NowEnergyCard* energy_ = nullptr;
  bool energyWide_ = false;
  // The wide layout's row of the energy card and the side column.
  QWidget* row_ = nullptr;
  NowSideColumn* side_ = nullptr;
  // The narrower layouts' blocks around the energy card.
  AwakeNoticeView* awake_ = nullptr;
  NowTiles* tiles_ = nullptr;
  HappeningCard* happening_ = nullptr;
  QShortcut* escape_ = nullptr;

  // What the awake notice, tiles and happening card were made for.
  struct LowerBlocks {
    NowLayout layout;
    int tilesPerRow;
    std::optional<AwakeNotice> awake;
    std::vector<HappeningItem> happening;
  };
  std::optional<LowerBlocks> lowerShown_;
  // The column's blocks, top to bottom, as last laid out.
  std::vector<QPointer<QWidget>> columnBlocks_;
};
