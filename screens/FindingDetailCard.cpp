/*
 * Builds the detail view of one finding as a single body column and rebuilds that body whole
 * whenever the content, the save failure, the details flag or the "Copied" state changes. build()
 * and the make functions create fresh widgets, reassign every pointer the getters return, and swap
 * the new body in for the old one later. The preview frame is made once in the constructor and
 * moved into each new body, so its open state and scroll survive rebuilds. setContent avoids a
 * rebuild when only times changed, updating the two status labels in place. PromptRow places the
 * prompt and buttons by hand, on one line or wrapped.
 */
#include "screens/FindingDetailCard.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "design/AccessibleElement.h"
#include "design/AgentButton.h"
#include "design/Buttons.h"
#include "design/DisabledReason.h"
#include "design/FindingParts.h"
#include "design/RowLayout.h"
#include "design/TextLabel.h"
#include "design/WrappedText.h"
#include "screens/ContentText.h"
#include "screens/FindingFacts.h"
#include "screens/FindingPeriodChart.h"

namespace {

// A content label that grows to the width its layout offers, so long text is laid out in the
// column's width instead of setting it.
TextLabel* wrapping(const std::string& text, const TextStyle& style, const DynamicColor& color) {
  TextLabel* label = ContentText::label(text, style, color);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

// The prompt block beside the buttons where both fit on one line, else above
// them. Where even the buttons alone do not fit on a line, they continue on
// the next, so a narrow card never cuts one off.
class PromptRow : public QWidget {
 public:
  // The one-line layout needs wideSpacing twice and minimumGap once beyond the prompt and buttons;
  // narrowSpacing separates the prompt from the button lines below it; buttonSpacing is the gap
  // between buttons on a line and between lines of buttons.
  static constexpr int wideSpacing = 10;
  static constexpr int minimumGap = 12;
  static constexpr int narrowSpacing = 12;
  static constexpr int buttonSpacing = 10;

  // The prompt and buttons become children with no layout: resizeEvent places them, and the
  // height-for-width policy makes the parent layout ask heightForWidth for the height at its
  // width.
  PromptRow(QWidget* prompt, std::vector<QWidget*> buttons) : prompt_(prompt), buttons_(std::move(buttons)) {
    prompt_->setParent(this);
    for (QWidget* button : buttons_) {
      button->setParent(this);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  // Buttons side by side at their size hints with buttonSpacing between them: hints 90, 110 and
  // 120 give 90 + 10 + 110 + 10 + 120 = 340.
  int buttonsWidth() const {
    int width = 0;
    for (QWidget* button : buttons_) {
      width += (width > 0 ? buttonSpacing : 0) + button->sizeHint().width();
    }
    return width;
  }
  // The tallest button's hint, which is the height of each line of buttons; 0 with no buttons.
  int buttonsHeight() const {
    int height = 0;
    for (QWidget* button : buttons_) {
      height = std::max(height, button->sizeHint().height());
    }
    return height;
  }
  // The width at which prompt and buttons share a line: a prompt 150 wide and buttons 340 wide
  // need 150 + 20 + 12 + 340 = 522.
  int wideWidth() const { return prompt_->sizeHint().width() + 2 * wideSpacing + minimumGap + buttonsWidth(); }
  bool isWide() const { return width() >= wideWidth(); }

  QSize sizeHint() const override { return {wideWidth(), heightForWidth(wideWidth())}; }
  // The minimum is the widest of the prompt and any single button, since in the narrow layout each
  // button can take a line of its own.
  QSize minimumSizeHint() const override {
    int width = prompt_->sizeHint().width();
    for (QWidget* button : buttons_) {
      width = std::max(width, button->sizeHint().width());
    }
    return {width, heightForWidth(width)};
  }
  bool hasHeightForWidth() const override { return true; }
  // Both layouts are measured from the same size hints resizeEvent uses; the narrow height comes
  // from placeButtons run without moving anything, so the two always agree on where lines break.
  int heightForWidth(int width) const override {
    const int prompt = prompt_->sizeHint().height();
    if (width >= wideWidth()) {
      return std::max(prompt, buttonsHeight());
    }
    return prompt + narrowSpacing + placeButtons(width, 0, false);
  }

 protected:
  // Wide: the prompt sits at the left and the buttons end flush at the right edge, each centred in
  // the row's height. Narrow: the prompt at the top left and the button lines below it.
  void resizeEvent(QResizeEvent*) override {
    const QSize prompt = prompt_->sizeHint();
    if (isWide()) {
      prompt_->setGeometry(0, (height() - prompt.height()) / 2, prompt.width(), prompt.height());
      int x = width() - buttonsWidth();
      for (QWidget* button : buttons_) {
        const QSize size = button->sizeHint();
        button->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        x += size.width() + buttonSpacing;
      }
    } else {
      prompt_->setGeometry(0, 0, prompt.width(), prompt.height());
      placeButtons(width(), prompt.height() + narrowSpacing, true);
    }
  }

 private:
  // Lines of buttons from `top` at a width, each line centred on its
  // tallest button; returns the height they take.
  int placeButtons(int width, int top, bool place) const {
    const int line = buttonsHeight();
    int x = 0;
    int y = top;
    for (QWidget* button : buttons_) {
      const QSize size = button->sizeHint();
      // A button that would pass the right edge starts a new line, unless it is first on its line,
      // so a button wider than the row still gets a line. At width 250 with hints 90, 110 and 120:
      // 90 at x 0, 110 at x 100 ending at 210, and 120 at x 220 would end at 340, so it moves to x
      // 0 one line down.
      if (x > 0 && x + size.width() > width) {
        x = 0;
        y += line + buttonSpacing;
      }
      if (place) {
        button->setGeometry(x, y + (line - size.height()) / 2, size.width(), size.height());
      }
      x += size.width() + buttonSpacing;
    }
    return buttons_.empty() ? 0 : y - top + line;
  }

  QWidget* prompt_;
  std::vector<QWidget*> buttons_;
};

// The label of the "Evidence and details" disclosure group: a chevron and the
// title; a click toggles it.
class DisclosureToggle : public QAbstractButton {
 public:
  // The checked state carries the expanded flag; a click reaches setShowsDetails, which rebuilds
  // the card with a new toggle and chevron, so the chevron only ever needs its starting state.
  DisclosureToggle(const QString& title, bool expanded) {
    setText(title);
    setCheckable(true);
    setChecked(expanded);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    AccessibleElement::combine(*this);
    AccessibleElement::setTraits(*this, {.button = true});
    setAccessibleName(title);
    auto* row = RowLayout::row(this, 6);
    auto* chevron = new DisclosureChevron(expanded);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    row->addWidget(new TextLabel(title, TextStyle::semibold13, Palette::label()), 1);
    // The chevron and title ignore the mouse so a click anywhere on the row lands on the button
    // itself.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }

  QSize sizeHint() const override { return layout()->sizeHint(); }

 protected:
  // Nothing of its own is painted: the chevron and title are child widgets.
  void paintEvent(QPaintEvent*) override {}
};

// The advice as the finding gives it, with the processes' note after it
// while the sentences on its processes are read or cannot be read.
std::string adviceText(const FindingDetailContent& content) {
  // With advice "X" and a note "Y" the text is "X Y"; with empty advice only "Y"; with no note the
  // advice as it is, and build shows no tip block when the result is empty.
  if (!content.processesNote) {
    return content.advice;
  }
  return content.advice.empty() ? *content.processesNote : content.advice + " " + *content.processesNote;
}

}  // namespace

// Fixed in size and hidden until the card shows it. The text scrolls only vertically, and the
// stretch under the label keeps a short prompt at the top of the frame.
PromptPreview::PromptPreview(QWidget* parent) : QFrame(parent) {
  setFixedSize(previewSize);
  setVisible(false);
  setFrameShape(QFrame::StyledPanel);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_ = ContentText::selectableLabel("", TextStyle::regular12, Palette::label());
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  text_->setFont(font);
  auto* frame = new QWidget;
  RowLayout::column(frame, 0, QMargins(16, 16, 16, 16))->addWidget(text_);
  qobject_cast<QVBoxLayout*>(frame->layout())->addStretch(1);
  scroll->setWidget(frame);
  RowLayout::column(this, 0)->addWidget(scroll);
}

void PromptPreview::setPrompt(const std::string& prompt) { text_->setText(ContentText::text(prompt)); }

// Escape hides the frame and emits closed, which the card uses to clear showsPrompt_; other keys
// go on to QFrame.
void PromptPreview::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    hide();
    emit closed();
    return;
  }
  QFrame::keyPressEvent(event);
}

FindingDetailCard::ResetTimer FindingDetailCard::singleShotTimer() { return ResetTimers::singleShot(); }

FindingDetailCard::FindingDetailCard(FindingDetailContent content, bool isSaving, FindingsActions actions,
                                     QWidget* parent, ResetTimer timer)
    : Card({22, 24, 22, 24}, 18, 0, parent),
      content_(std::move(content)),
      isSaving_(isSaving),
      actions_(std::move(actions)),
      timer_(std::move(timer)) {
  AccessibleElement::contain(*this);
  // Made before the first build so build can place it; the closed connection keeps showsPrompt_ in
  // step when Escape hides the preview from inside.
  preview_ = new PromptPreview(this);
  connect(preview_, &PromptPreview::closed, this, [this] { showsPrompt_ = false; });
  build();
}

// Ended and ignored findings fall through to the neutral tone, the same one an unread status gets
// in makeHeader.
IconCircle::Tone FindingDetailCard::iconTone(FindingGroup group) {
  switch (group) {
    case FindingGroup::open:
      return IconCircle::Tone::warning;
    case FindingGroup::fixed:
      return IconCircle::Tone::data;
    case FindingGroup::ended:
    case FindingGroup::ignored:
      break;
  }
  return IconCircle::Tone::neutral;
}

Chip::Kind FindingDetailCard::chipKind(ChipTone tone) {
  switch (tone) {
    case ChipTone::severity:
      return Chip::Kind::severity;
    case ChipTone::done:
      return Chip::Kind::done;
    case ChipTone::neutral:
      break;
  }
  return Chip::Kind::neutral;
}

// With five notes and no caption of its own this gives "2 more notes under Evidence and details.",
// since only the first maxNotesShown (3) are listed.
std::optional<std::string> FindingDetailCard::notesCaption(const FindingDetailContent& content) {
  if (content.notesCaption) {
    return content.notesCaption;
  }
  if (content.notes.size() > size_t(maxNotesShown)) {
    return std::to_string(content.notes.size() - size_t(maxNotesShown)) + " more notes under Evidence and details.";
  }
  return std::nullopt;
}

bool FindingDetailCard::showsStatusArea(const FindingDetailContent& content) {
  return content.group != FindingGroup::open || !content.notes.empty() || content.earlierLine.has_value() ||
         !content.statusKnown || content.notesLine.has_value();
}

// Saving is checked first, so a status that is both being saved and not yet read reports the
// saving.
std::optional<QString> FindingDetailCard::statusActionsBlocked(const FindingDetailContent& content, bool isSaving) {
  if (isSaving) {
    return QStringLiteral("Saving the finding's status");
  }
  if (!content.statusKnown) {
    return QStringLiteral("The finding's status is not read yet");
  }
  return std::nullopt;
}

void FindingDetailCard::setContent(FindingDetailContent content, bool isSaving, FindingsActions actions) {
  // Time passing changes only the relative times of the status lines: those
  // two labels take their new text, and the rest of the page (its buttons,
  // the hover and focus on them) stays as it is.
  if (isSaving == isSaving_ && actions.agents == actions_.agents &&
      actions.preferredAgentID == actions_.preferredAgentID && content.differsOnlyInTimes(content_)) {
    // isSaving_ already equals the new flag here, so only content and actions are stored; the
    // buttons kept read content_ and actions_ when clicked, so they act on the new values.
    content_ = std::move(content);
    actions_ = std::move(actions);
    // Either label can be null when the status area or the earlier line is not shown; the earlier
    // line is updated only when both its label and its text exist.
    if (statusLine_ != nullptr) {
      statusLine_->setText(ContentText::text(content_.statusLine));
    }
    if (earlierLine_ != nullptr && content_.earlierLine) {
      earlierLine_->setText(ContentText::text(*content_.earlierLine));
    }
    updatePreview();
    return;
  }
  // Anything else rebuilds the whole body; the three flags and the save failure text carry over
  // into it.
  content_ = std::move(content);
  isSaving_ = isSaving;
  actions_ = std::move(actions);
  build();
  updatePreview();
}

void FindingDetailCard::setSaveFailure(std::optional<std::string> text) {
  // An unchanged failure returns without a rebuild, so the buttons keep their hover and focus.
  if (text == saveFailureText_) {
    return;
  }
  saveFailureText_ = std::move(text);
  build();
}

// Only the preview changes, with no rebuild; its text is refreshed before it is shown, so it opens
// with the current prompt.
void FindingDetailCard::setShowsPrompt(bool shows) {
  if (shows == showsPrompt_) {
    return;
  }
  showsPrompt_ = shows;
  updatePreview();
  preview_->setVisible(showsPrompt_);
}

void FindingDetailCard::setShowsDetails(bool shows) {
  if (shows != showsDetails_) {
    showsDetails_ = shows;
    build();
  }
}

// While the preview is closed its text is left as it was; without a prompt action it shows empty
// text.
void FindingDetailCard::updatePreview() {
  if (showsPrompt_) {
    preview_->setPrompt(actions_.prompt ? actions_.prompt(content_.id) : std::string());
  }
}

QWidget* FindingDetailCard::makeHeader() {
  auto* header = new QWidget;
  header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = RowLayout::row(header, 16);
  // A status not read yet gets no tone of its own.
  icon_ = new IconCircle(content_.symbol, content_.statusKnown ? iconTone(content_.group) : IconCircle::Tone::neutral,
                         46, 20);
  row->addWidget(icon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  row->addLayout(texts, 1);
  title_ = wrapping(content_.title, TextStyle::rounded22, Palette::label());
  texts->addWidget(title_);
  // Cleared so the list holds only this build's chips, not those of the body being replaced.
  chips_.clear();
  if (!content_.chips.empty()) {
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (const ChipContent& chip : content_.chips) {
      chips_.push_back(new Chip(ContentText::text(chip.text), chipKind(chip.tone), Chip::Size::window));
      chipRow->addWidget(chips_.back(), 0, Qt::AlignVCenter);
    }
    chipRow->addStretch(1);
    texts->addLayout(chipRow);
  }
  return header;
}

QWidget* FindingDetailCard::makeStatusArea() {
  // Every status pointer is reset first, so a hidden area leaves them null rather than pointing
  // into the old body that is about to be deleted.
  noteTexts_.clear();
  noteHeaders_.clear();
  notesCaption_ = nullptr;
  statusLine_ = nullptr;
  earlierLine_ = nullptr;
  notesLine_ = nullptr;
  if (!showsStatusArea(content_)) {
    return nullptr;
  }
  auto* area = new QWidget;
  area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(area, 6);
  statusLine_ = wrapping(content_.statusLine, TextStyle::regular13, Palette::secondaryLabel());
  column->addWidget(statusLine_);
  if (content_.earlierLine) {
    earlierLine_ = wrapping(*content_.earlierLine, TextStyle::regular13, Palette::secondaryLabel());
    column->addWidget(earlierLine_);
  }
  if (content_.notesLine) {
    notesLine_ = wrapping(*content_.notesLine, TextStyle::regular13, Palette::secondaryLabel());
    column->addWidget(notesLine_);
  }
  // At most maxNotesShown notes are listed, the rest counted by notesCaption; a cut note ends with
  // an ellipsis.
  const size_t shown = std::min(content_.notes.size(), size_t(maxNotesShown));
  for (size_t index = 0; index < shown; ++index) {
    const NoteRow& note = content_.notes[index];
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    stack->setContentsMargins(0, 4, 0, 0);
    TextLabel* header = wrapping(note.header, TextStyle::regular11, Palette::secondaryLabel());
    QLabel* text = ContentText::selectableLabel(note.cut ? note.text + " \u2026" : note.text, TextStyle::regular13,
                                                Palette::label());
    QFont italic = text->font();
    italic.setItalic(true);
    text->setFont(italic);
    stack->addWidget(header);
    stack->addWidget(text);
    column->addLayout(stack);
    noteHeaders_.push_back(header);
    noteTexts_.push_back(text);
  }
  if (const std::optional<std::string> caption = notesCaption(content_)) {
    notesCaption_ = wrapping(*caption, TextStyle::regular11, Palette::secondaryLabel());
    column->addWidget(notesCaption_);
  }
  return area;
}

std::vector<QWidget*> FindingDetailCard::makeButtons() {
  std::vector<QWidget*> row;
  statusButtons_.clear();
  for (const StatusAction& action : content_.actions) {
    auto* button = new PillButton(ContentText::text(action.title), PillRole::secondary, buttonHeight, false,
                                  [this, status = action.status] {
                                    if (actions_.setStatus) {
                                      actions_.setStatus(content_.id, status);
                                    }
                                  });
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Every status button gets the same enabled state and the same reason.
    const std::optional<QString> blocked = statusActionsBlocked(content_, isSaving_);
    DisabledReason::apply(*button, !blocked, blocked.value_or(QString()));
    row.push_back(button);
    statusButtons_.push_back(button);
  }
  // The copy button is primary only when the agent list is empty.
  copyButton_ = new PillButton(copied_ ? QStringLiteral("Copied") : QStringLiteral("Copy prompt"),
                               actions_.agents.empty() ? PillRole::primary : PillRole::secondary, buttonHeight, false,
                               [this] { copy(); });
  copyButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  copyButton_->setToolTip(QStringLiteral("Copies a prompt that asks your agent to investigate this finding"));
  row.push_back(copyButton_);
  agentButton_ = nullptr;
  // Needs both a preferred agent and at least one agent; otherwise agentButton_ stays null and the
  // row ends with the copy button.
  if (actions_.preferredAgentID && !actions_.agents.empty()) {
    std::vector<AgentButtonChoice> choices;
    for (const AgentChoice& agent : actions_.agents) {
      choices.push_back({agent.id, agent.name, agent.icon});
    }
    agentButton_ = new OpenInAgentButton(std::move(choices), *actions_.preferredAgentID, buttonHeight,
                                         [this](const QString& agentID) {
                                           if (actions_.openInAgent) {
                                             actions_.openInAgent(content_.id, agentID);
                                           }
                                         });
    row.push_back(agentButton_);
  }
  return row;
}

// The copy is reported first, then the card rebuilds to show "Copied".
void FindingDetailCard::copy() {
  if (actions_.copyPrompt) {
    actions_.copyPrompt(content_.id);
  }
  copied_ = true;
  build();
  // Each press starts its own reset; an earlier one is not cancelled, so the
  // first to end brings the title back.
  timer_(this, copiedMilliseconds, [this] {
    // The check skips a second rebuild when an earlier reset has already cleared the flag.
    if (copied_) {
      copied_ = false;
      build();
    }
  });
}

// The order of the adds below is the order on screen. The new body is filled completely before it
// replaces the old one, so the getters point at the new widgets from the end of this call.
void FindingDetailCard::build() {
  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = RowLayout::column(body, 16);

  column->addWidget(makeHeader());

  auto* summary = new WrappedText({{ContentText::text(content_.summary), &Palette::label()}}, TextStyle{14}, 4.2);
  summary->setSelectable(true);
  column->addWidget(summary);

  if (!content_.tiles.empty()) {
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (const DetailTile& tile : content_.tiles) {
      std::optional<QString> unit;
      if (tile.unit) {
        unit = ContentText::text(*tile.unit);
      }
      auto* view = new InnerTile(ContentText::text(tile.label), ContentText::text(tile.value), unit);
      // As tall as the tallest caption needs at the tiles' width.
      view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      tiles->addWidget(view, 1);
    }
    column->addLayout(tiles);
  }

  chart_ = new FindingPeriodChart(content_.chart);
  column->addWidget(chart_);

  if (const std::string advice = adviceText(content_); !advice.empty()) {
    column->addWidget(new TipBlock(ContentText::text(advice)));
  }

  statusArea_ = makeStatusArea();
  if (statusArea_ != nullptr) {
    column->addWidget(statusArea_);
  }

  auto* prompt = new QWidget;
  auto* promptColumn = RowLayout::column(prompt, 4);
  promptColumn->addWidget(new TextLabel(QStringLiteral("Ask your agent"), TextStyle::rounded16, Palette::label()));
  // The link only toggles the preview and does not rebuild; its text stays the same in both
  // states.
  previewLink_ = new TextLink(QStringLiteral("Preview prompt \u203a"), [this] { setShowsPrompt(!showsPrompt_); });
  promptColumn->addWidget(previewLink_, 0, Qt::AlignLeading);
  // Fixing the block at its hint makes the size PromptRow reads from the hint the size it keeps.
  prompt->setFixedSize(promptColumn->sizeHint());
  // makeButtons also resets the status, copy and agent pointers for this build.
  promptRow_ = new PromptRow(prompt, makeButtons());
  column->addWidget(promptRow_);
  saveFailure_ = nullptr;
  if (saveFailureText_) {
    // Where the status was asked for, not under the list.
    saveFailure_ = wrapping(*saveFailureText_, TextStyle::regular13, Palette::red());
    saveFailure_->setObjectName(QStringLiteral("status-save-failure"));
    column->addWidget(saveFailure_);
  }
  // Under the prompt and its buttons, in the card's own column: it pushes
  // what follows down rather than cover it.
  column->addWidget(preview_, 0, Qt::AlignLeading);
  // The addWidget above moves the preview into the new body, so deleting the old body later leaves
  // it alive; its visibility is set again from the flag.
  preview_->setVisible(showsPrompt_);

  auto* details = new QVBoxLayout;
  details->setSpacing(0);
  auto* toggle = new DisclosureToggle(QStringLiteral("Evidence and details"), showsDetails_);
  // A click rebuilds through setShowsDetails, so this toggle is replaced on each change.
  connect(toggle, &QAbstractButton::clicked, this, [this](bool checked) { setShowsDetails(checked); });
  detailsToggle_ = toggle;
  details->addWidget(toggle);
  facts_ = nullptr;
  // The facts are made only while expanded; collapsed, facts_ stays null.
  if (showsDetails_) {
    facts_ = new FindingFacts(content_);
    details->addSpacing(8);
    details->addWidget(facts_);
  }
  column->addLayout(details);

  // The first build adds the body to the card; later ones swap it into the same place in the
  // card's layout.
  if (body_ == nullptr) {
    addWidget(body);
  } else {
    // The old widgets may be inside their own click (a button that led here).
    RowLayout::replaceLater(*layout(), body_, body);
  }
  body_ = body;
}
