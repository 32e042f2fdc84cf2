/*
 * Builds the first-run window's widget: a fixed header with the application's icon and two lines
 * of text, then a body built from a FirstRunContent value. The static text builders give the info
 * rows wording that follows the content's flags, while fixedRows keeps the default wording with
 * each row's symbol and title. setContent triggers rebuild, which makes a whole new body, swaps it
 * into the outer column in place of the old one, re-points the button members and enables or
 * disables the Return shortcuts. Presses reach the host only through pressStart and
 * pressNewDatabase, which check the current content again first.
 */
#include "screens/FirstRunScreen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "design/Accessibility.h"
#include "design/Buttons.h"
#include "design/DesignColor.h"
#include "design/Symbols.h"
#include "design/TextLabel.h"
#include "design/TextStyle.h"
#include "screens/ContentText.h"
#include "screens/ActivitySpinner.h"
#include "base/SystemWords.h"

namespace {

// The icon's side in pixels; AppIconView fixes its size to this square.
constexpr int iconSize = 56;

// Builds the QString from pointer and length, so the view need not end in a null character.
QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

// The running application's own icon.
class AppIconView : public QWidget {
 public:
  // The icon has a fixed square size and is hidden from accessibility tools; the header's texts
  // beside it stay readable.
  AppIconView() {
    setFixedSize(iconSize, iconSize);
    Accessibility::hide(*this);
  }

 protected:
  // Paints nothing while the application has no window icon; otherwise the icon is scaled into the
  // whole widget rectangle.
  void paintEvent(QPaintEvent*) override {
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
      QPainter painter(this);
      icon.paint(&painter, rect());
    }
  }
};

// The icon stays vertically centred at the left, and the title and subtitle stack to its right.
// The texts' layout takes all the stretch (factor 1), so the icon keeps its width.
QWidget* header() {
  auto* header = new QWidget;
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(14);
  line->addWidget(new AppIconView, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(new TextLabel(QStringLiteral("Quillmere records what uses your " SYSTEM_WORD_COMPUTER),
                                 TextStyle{20, 600, false, 0, 0}, Palette::label()));
  texts->addWidget(new TextLabel(
      QStringLiteral("So you and your coding agent can see what kept it busy or awake and what slowed it down."),
      TextStyle::regular13, Palette::secondaryLabel()));
  line->addLayout(texts, 1);
  return header;
}

// The frame is aligned to the top of the row, so the symbol stays beside the title even when the
// text below wraps onto several lines.
QWidget* infoRow(const FirstRunScreen::InfoRow& row) {
  auto* widget = new QWidget;
  auto* line = new QHBoxLayout(widget);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  // The symbol sits on the title's line: a frame 18 wide, as high as that line.
  auto* symbol = new SymbolView(std::string(row.symbol), 15, Palette::secondaryLabel());
  auto* frame = new QWidget;
  frame->setFixedWidth(18);
  auto* frameLayout = new QVBoxLayout(frame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->addWidget(symbol, 0, Qt::AlignHCenter | Qt::AlignTop);
  Accessibility::hide(*frame);
  line->addWidget(frame, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(new TextLabel(text(row.title), TextStyle::semibold13, Palette::label()));
  texts->addWidget(new TextLabel(text(row.text), TextStyle::regular12, Palette::secondaryLabel()));
  line->addLayout(texts, 1);
  return widget;
}

// Errors, the location problem and the database refusal all use this red, size 12 style.
QWidget* redText(const std::string& value) {
  return ContentText::label(value, TextStyle::regular12, Palette::red());
}

}  // namespace

// Function-local statics are built once, on the first call, and live until the program ends.
// InfoRow holds only string_views, so the texts are kept in static strings that outlive every use.
// rebuild reads these rows by position: front, index 1, index 2 and back. It shows index 1 as it
// is and replaces the other three texts, keeping their symbols and titles.
const std::vector<FirstRunScreen::InfoRow>& FirstRunScreen::fixedRows() {
  static const std::string withBattery = recordedText(true, true);
  static const std::string background = backgroundText(true);
  static const std::string data = dataText(std::nullopt);
  static const std::vector<InfoRow> rows{
      {"checkmark.circle", "What is recorded", withBattery},
      {"xmark.circle", "What is not",
       "Command arguments, file names and contents, window titles, keystrokes, network traffic, the contents of "
       "reports."},
      {"lock", "Nothing leaves this " SYSTEM_WORD_COMPUTER, data},
      {"clock.arrow.circlepath", "It runs in the background", background},
  };
  return rows;
}

// Without a setup from here, the text promises the service only once it can be set up and does not
// point to Settings.
std::string FirstRunScreen::backgroundText(bool canSetUp) {
  if (!canSetUp) {
    return "A small collector records also while Quillmere is closed, as a " SYSTEM_WORD_USER_SERVICE
           " that starts when you log in, once Quillmere can set that service up.";
  }
  return "A small collector records also while Quillmere is closed, as a " SYSTEM_WORD_USER_SERVICE
         " that starts when you log in. Pause it or remove it any time in Quillmere's Settings.";
}

// Another program's file takes precedence over a path. For example, dataText("/tmp/a.db") gives
// "Everything stays in the database /tmp/a.db." followed by the fixed sentence about having no
// account. With no path and false for the flag, the text names the home folder instead.
std::string FirstRunScreen::dataText(const std::optional<std::string>& databasePath, bool anotherProgramsFile) {
  const std::string where =
      anotherProgramsFile
          ? std::string("Nothing is recorded into another program's file; what Quillmere records stays in a database "
                        "of its own on this " SYSTEM_WORD_COMPUTER ".")
      : databasePath ? "Everything stays in the database " + *databasePath + "."
                     : std::string("Everything stays in a database in your home folder.");
  return where + " Quillmere has no account and sends nothing; your agent sees the data only when you hand it over.";
}

// A battery decides the power-draw clause whatever measuresPower says. With hasBattery false and
// measuresPower true, the text keeps "energy, " and names only the power draw. With both false,
// both energy and the power-draw clause drop out.
std::string FirstRunScreen::recordedText(bool hasBattery, bool measuresPower) {
  const char* draw = hasBattery      ? "the battery and the " SYSTEM_WORD_COMPUTER "'s power draw; "
                     : measuresPower ? "the " SYSTEM_WORD_COMPUTER "'s power draw; "
                                     : "";
  return std::string("Once a minute while the " SYSTEM_WORD_COMPUTER " is awake: the names of apps and processes and how "
                     "much CPU, ") +
         (hasBattery || measuresPower ? "energy, " : "") + "memory, disk and GPU each used; " + draw +
         "when it slept, whether the display was on and which apps kept it awake; the kinds of diagnostic reports "
         SYSTEM_WORD_THE_SYSTEM " wrote.";
}

// A function-local static built from literals only, so the views it returns stay valid for the
// program's life.
const FirstRunScreen::InfoRow& FirstRunScreen::replacingRow() {
  static const InfoRow row{"arrow.triangle.2.circlepath", "Replaces the developer script's collector",
                           "A collector installed by scripts/collector.sh is recording on this " SYSTEM_WORD_COMPUTER
                           ". Quillmere's own takes its place and "
                           "keeps the same database, so the history stays."};
  return row;
}

// Delegates with an empty new-database callback, so pressNewDatabase calls nothing even if the
// content offers a new database.
FirstRunScreen::FirstRunScreen(FirstRunContent content, std::function<void()> start, QWidget* parent)
    : FirstRunScreen(std::move(content), std::move(start), nullptr, parent) {}

FirstRunScreen::FirstRunScreen(FirstRunContent content, std::function<void()> start,
                               std::function<void()> startNewDatabase, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      start_(std::move(start)),
      startNewDatabase_(std::move(startNewDatabase)),
      column_(new QVBoxLayout(this)) {
  // The width is fixed, and the height follows the width through heightForWidth, so the window
  // grows with wrapped text.
  setFixedWidth(screenWidth);
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  column_->setContentsMargins(28, 28, 28, 28);
  column_->setSpacing(18);
  column_->addWidget(header());
  // Return presses the window's button wherever the focus is in the window.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    // A separate shortcut is made for each key, because the main Return key and the keypad Enter
    // key are different keys.
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
      // The choice is read from content_ when the key is pressed, so a later setContent changes
      // what Return does without touching the shortcut.
      if (content_.offersClose()) {
        window()->close();
      } else {
        pressStart();
      }
    });
    // Kept so that each rebuild can enable or disable the shortcuts for the new content.
    returnKeys_.push_back(shortcut);
  }
  // body_ is still null here, so this first rebuild adds the body under the header rather than
  // replacing one.
  rebuild();
}

// Equal content returns early, so the host may call this on every control change without the
// body's widgets being replaced.
void FirstRunScreen::setContent(const FirstRunContent& content) {
  if (content == content_) {
    return;
  }
  content_ = content;
  rebuild();
}

// Checked again at press time, since Return or a stale button can call this. Nothing happens
// unless the current content can start.
void FirstRunScreen::pressStart() {
  if (!content_.canStart()) {
    return;
  }
  // A copy: the host may hand a new content back before this returns.
  const std::function<void()> start = start_;
  if (start) {
    start();
  }
}

// Nothing happens unless the current content still offers the new database.
void FirstRunScreen::pressNewDatabase() {
  if (!content_.offersNewDatabase) {
    return;
  }
  // A copy, as for the start.
  const std::function<void()> startNewDatabase = startNewDatabase_;
  if (startNewDatabase) {
    startNewDatabase();
  }
}

// Everything below the header is built anew into a detached widget, which is swapped in only at
// the end.
void FirstRunScreen::rebuild() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  auto* rows = new QVBoxLayout;
  rows->setSpacing(14);
  // The first row says only what this machine can record.
  const std::string recorded = recordedText(content_.hasBattery, content_.measuresPower);
  const InfoRow& first = fixedRows().front();
  rows->addWidget(infoRow(InfoRow{first.symbol, first.title, recorded}));
  rows->addWidget(infoRow(fixedRows()[1]));
  // Where everything stays: the database named where it is not the default one at home.
  const std::string data = dataText(content_.databasePath, content_.databaseIsAnotherProgramsFile);
  const InfoRow& stays = fixedRows()[2];
  rows->addWidget(infoRow(InfoRow{stays.symbol, stays.title, data}));
  // The last row speaks of Settings only where they will have the service to manage.
  const std::string background = backgroundText(content_.canSetUp());
  const InfoRow& last = fixedRows().back();
  rows->addWidget(infoRow(InfoRow{last.symbol, last.title, background}));
  if (content_.replacesScriptCollector) {
    rows->addWidget(infoRow(replacingRow()));
  }
  column->addLayout(rows);
  if (content_.startedOutside) {
    column->addWidget(ContentText::label(*content_.startedOutside, TextStyle::regular12, Palette::secondaryLabel()));
  }
  if (content_.locationProblem) {
    column->addWidget(redText(*content_.locationProblem));
  }
  // Reset before the condition, so the accessor returns null whenever this build has no such
  // button.
  newDatabaseButton_ = nullptr;
  if (content_.databaseRefusal) {
    column->addWidget(redText(*content_.databaseRefusal));
    if (content_.offersNewDatabase) {
      auto* line = new QHBoxLayout;
      newDatabaseButton_ = new PillButton(QStringLiteral("Start a New Database…"), PillRole::secondary, 28, false,
                                          [this] { pressNewDatabase(); });
      line->addWidget(newDatabaseButton_, 0, Qt::AlignVCenter);
      line->addStretch(1);
      column->addLayout(line);
    }
  }
  if (content_.paused) {
    // Selectable, so that the marker's path can be copied.
    column->addWidget(ContentText::selectableLabel(*content_.paused, TextStyle::regular12, Palette::label()));
  }
  if (content_.wayForward) {
    // Selectable, so that its command can be copied into a terminal.
    column->addWidget(ContentText::selectableLabel(*content_.wayForward, TextStyle::regular12, Palette::label()));
  }
  if (content_.error) {
    column->addWidget(redText(*content_.error));
  }

  // The bar holds the spinner and activity title at the left, then a stretch, then Close and Start
  // at the right.
  auto* bar = new QHBoxLayout;
  if (content_.activity) {
    bar->addWidget(new ActivitySpinner, 0, Qt::AlignVCenter);
    auto* activity = ContentText::label(*content_.activity, TextStyle::regular12, Palette::secondaryLabel());
    // The label is fixed horizontally at its hint, so the stretch, not the activity text, takes
    // the spare room.
    activity->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    bar->addWidget(activity, 0, Qt::AlignVCenter);
  }
  bar->addStretch(1);
  // A collector already records outside Quillmere: nothing here can start
  // one, and the window's button closes it. Where something else lasts in
  // the start's way, Close stands beside the disabled start.
  startButton_ = nullptr;
  closeButton_ = nullptr;
  if (content_.offersClose()) {
    // Close is primary when it stands alone (no start button is made while startedOutside is set)
    // and secondary beside the start button.
    const PillRole role = content_.startedOutside ? PillRole::primary : PillRole::secondary;
    closeButton_ = new PillButton(QStringLiteral("Close"), role, 28, false, [this] { window()->close(); });
    bar->addWidget(closeButton_, 0, Qt::AlignVCenter);
  }
  if (!content_.startedOutside) {
    startButton_ = new PillButton(QStringLiteral("Start Recording"), PillRole::primary, 28, false,
                                  [this] { pressStart(); });
    // The button stays visible but disabled while anything blocks the start, a running operation
    // included.
    startButton_->setEnabled(content_.canStart());
    bar->addWidget(startButton_, 0, Qt::AlignVCenter);
  }
  column->addLayout(bar);

  if (body_ != nullptr) {
    // replaceWidget returns the layout item that held the old body. Deleting it removes only that
    // item, not the old widget.
    delete column_->replaceWidget(body_, body);
    // Shown at once, not when the event loop next runs.
    body->show();
    // The old button may be the one whose click led here.
    body_->hide();
    // Detached from this widget at once, so it leaves the children before its deferred deletion.
    body_->setParent(nullptr);
    body_->deleteLater();
  } else {
    column_->addWidget(body);
  }
  body_ = body;
  // Return is enabled only where it does something. For example, with an activity running and
  // nothing lasting in the way, canStart and offersClose are both false, so Return is disabled.
  for (QShortcut* key : returnKeys_) {
    key->setEnabled(content_.canStart() || content_.offersClose());
  }
  // The new body's height may differ, so the layout is told to ask heightForWidth again.
  updateGeometry();
}

// Asks the outer column, which accounts for wrapped labels at that width.
int FirstRunScreen::heightForWidth(int width) const { return column_->totalHeightForWidth(width); }

// The width is always screenWidth, so the hint is that width with its matching height.
QSize FirstRunScreen::sizeHint() const { return {screenWidth, heightForWidth(screenWidth)}; }

// Fills the whole rectangle, so the window shows this background behind the header and body.
void FirstRunScreen::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Palette::underPage().color()); }
