// What a person reads names this system's places, tools and the machine in
// this system's words: every text the screens draw over the gallery's samples,
// the state messages, the collector's states, the rule titles and the
// collector's usage text. The other system's words may appear only inside
// names that come from the data.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegularExpression>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "ui/foundations/services/StateMessages.h"
#include "core/collector-support/CollectorArguments.h"
#include "core/findings/FindingRule.h"
#include "design/TextLabel.h"
#include "screens/gallery/GalleryEntry.h"
#include "tests/support/GuideText.h"
#include "ui/foundations/collector/AppLocation.h"
#include "ui/foundations/collector/CollectorState.h"
#include "ui/features/settings/LoginItemTexts.h"
#include "ui/features/settings/RecordingSettings.h"

namespace system_words_test {

// The other system's words, as whole words: the machine, the system, its
// file manager, settings, service manager and tools.
const QRegularExpression& otherSystemWords() {
  // The pattern is compiled once and kept in a function-local static for the whole run.
  static const QRegularExpression words(QString::fromUtf8(testing_support::otherSystemWordsPattern.data(),
                                                         testing_support::otherSystemWordsPattern.size()));
  return words;
}

// The names from the data that the samples show: a process called "Finder"
// keeps its name.
const std::vector<QString>& dataNames() {
  // The only name exempt from the check.
  static const std::vector<QString> names{QStringLiteral("Finder")};
  return names;
}

// The other system's words in `text` outside the data's names.
QStringList otherWordsIn(QString text) {
  // Each data name, matched as a whole word, is replaced by a bullet before searching, so words
  // inside it are not reported; other words in the same text still are.
  for (const QString& name : dataNames()) {
    text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(name))),
                 QStringLiteral("\u2022"));
  }
  QStringList found;
  // Collects every match in order, repeats included, so a text naming the same word twice lists it
  // twice.
  QRegularExpressionMatchIterator matches = otherSystemWords().globalMatch(text);
  while (matches.hasNext()) {
    found << matches.next().captured(0);
  }
  return found;
}

// A paint device that keeps the texts drawn on it and draws nothing else.
class TextCapture final : public QPaintDevice {
 public:
  // The engine is handed a pointer to texts_, which is declared before engine_ and so already
  // exists when the engine is built.
  explicit TextCapture(QSize size) : size_(size), engine_(&texts_) {}
  ~TextCapture() override = default;

  // paintEngine is const, yet the painter needs a non-const engine, hence the cast.
  QPaintEngine* paintEngine() const override { return const_cast<Engine*>(&engine_); }
  const QStringList& texts() const { return texts_; }

 protected:
  // Reports a 96 dpi device, and millimetres follow from it: 960 pixels give 960 * 254 / 960 = 254
  // mm, ten inches. Any metric not listed reports 0.
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmWidthMM:
        return size_.width() * 254 / 960;
      case PdmHeightMM:
        return size_.height() * 254 / 960;
      case PdmNumColors:
        // The largest int, as an unlimited colour count.
        return 0x7fffffff;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  class Engine final : public QPaintEngine {
   public:
    // Claims every feature so QPainter emulates nothing and hands text items straight to
    // drawTextItem.
    explicit Engine(QStringList* texts) : QPaintEngine(QPaintEngine::AllFeatures), texts_(texts) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    // Each text item drawn appends its string; pixmaps and polygons are dropped.
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts_->push_back(item.text()); }
    Type type() const override { return QPaintEngine::User; }

   private:
    QStringList* texts_;
  };

  QSize size_;
  QStringList texts_;
  Engine engine_;
};

// Every text the widget draws, and the texts its children hold for tooltips,
// assistive technology and lists.
QStringList textsOf(QWidget& widget) {
  // Renders the widget and its children into the capture, which keeps their texts in paint order.
  TextCapture capture(widget.size());
  widget.render(&capture);
  QStringList texts = capture.texts();
  // findChildren searches all descendants, so texts that are not drawn, such as tooltips and
  // accessible names, are added for every nested widget.
  const QList<QWidget*> children = widget.findChildren<QWidget*>();
  for (QWidget* child : children) {
    texts << child->toolTip() << child->accessibleName() << child->accessibleDescription();
    // The casts are tried in order, so a widget that is a QLabel or a button never reaches the
    // TextLabel or combo box branches.
    if (auto* label = qobject_cast<QLabel*>(child)) {
      texts << label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(child)) {
      texts << button->text();
    } else if (auto* text = qobject_cast<TextLabel*>(child)) {
      texts << text->text();
    } else if (auto* combo = qobject_cast<QComboBox*>(child)) {
      // Every item of a combo box counts, not just the one shown.
      for (int i = 0; i < combo->count(); ++i) {
        texts << combo->itemText(i);
      }
    }
  }
  // Most widgets have no tooltip or accessible name, so the empty strings are removed before
  // checking.
  texts.removeAll(QString());
  return texts;
}

// The screen of the entry, laid out at its size as the gallery draws it.
std::unique_ptr<QWidget> laidOut(const GalleryEntry& entry) {
  // With WA_DontShowOnScreen, show() still polishes and lays the widget out without a window
  // appearing.
  std::unique_ptr<QWidget> widget(entry.make());
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->ensurePolished();
  // The entry's width and height win when positive; otherwise the width comes from the size hint
  // and the height from heightForWidth at that width, or from the size hint.
  const int width = entry.width > 0 ? entry.width : widget->sizeHint().width();
  int height = entry.height;
  if (height <= 0) {
    height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
  }
  // Never below the minimum size hint and never below 1x1, so rendering always gets a non-empty
  // device.
  widget->resize(QSize(width, height).expandedTo(widget->minimumSizeHint()).expandedTo(QSize(1, 1)));
  widget->show();
  QApplication::processEvents();
  return widget;
}

void expectThisSystemsWords(const QString& text, const std::string& where) {
  const QStringList found = otherWordsIn(text);
  // The failure names where the text came from, each word found, and the whole text.
  EXPECT_TRUE(found.isEmpty()) << where << ": \"" << found.join(QStringLiteral("\", \"")).toStdString()
                               << "\" in: " << text.toStdString();
}

void expectThisSystemsWords(const std::string& text, const std::string& where) {
  expectThisSystemsWords(QString::fromStdString(text), where);
}

// Checks the matcher itself: whole words are found, longer words containing them are not, and the
// data's name is exempt.
TEST(SystemWordsTest, FindsTheOtherSystemsWordsOutsideTheDatasNames) {
  struct Case {
    const char* text;
    QStringList found;
  };
  // Each case pairs a text with the words expected in it, in order of appearance.
  const Case cases[] = {
      {"Measuring what your computer is doing\u2026", {}},
      {"Measuring what your Mac is doing\u2026", {"Mac"}},
      {"The Mac's power from 2 W to 9 W", {"Mac"}},
      {"Part of macOS \u00B7 can't be quit.", {"macOS"}},
      {"Show in Finder", {}},  // the data's name, as a process called Finder would be shown
      {"Waiting for your approval in System Settings \u203A Login Items", {"System Settings", "Login Items"}},
      {"run `pmset -g assertions` for system daemons", {"pmset"}},
      {"running as a LaunchAgent, so launchd does not start it", {"LaunchAgent", "launchd"}},
      {"launchd_sim relaunches it; Machine, macros and Finders stay", {}},
      {"Finder kept the computer awake", {}},
  };
  for (const Case& c : cases) {
    // Compared with fromUtf8 because the cases hold non-ASCII punctuation.
    EXPECT_EQ(otherWordsIn(QString::fromUtf8(c.text)), c.found) << c.text;
  }
}

// Lays out every gallery entry and checks each text it draws or holds, reporting the entry's name
// on a failure.
TEST(SystemWordsTest, TheScreensOverEveryGallerySampleUseThisSystemsWords) {
  size_t texts = 0;
  for (const GalleryEntry& entry : allGalleryEntries()) {
    const std::unique_ptr<QWidget> widget = laidOut(entry);
    const QStringList drawn = textsOf(*widget);
    texts += static_cast<size_t>(drawn.size());
    for (const QString& text : drawn) {
      expectThisSystemsWords(text, entry.name());
    }
  }
  // The capture sees the screens' texts at all.
  EXPECT_GT(texts, 1000u);
}

TEST(SystemWordsTest, StateTextsAndTheCollectorsUsageUseThisSystemsWords) {
  // The collector's help text and the location rule's message are checked as plain strings.
  expectThisSystemsWords(CollectorArguments::usage(), "quillmered --help");
  expectThisSystemsWords(std::string(AppLocation::linuxMessage), "the location rule");

  using Kind = CollectorState::Kind;
  // Stopped with no exit code and with two codes, plus each named kind.
  const std::vector<CollectorState> states{CollectorState::stopped(std::nullopt),
                                           CollectorState::stopped(78),
                                           CollectorState::stopped(1),
                                           CollectorState::of(Kind::firstRun),
                                           CollectorState::of(Kind::notRegistered),
                                           CollectorState::of(Kind::recording),
                                           CollectorState::of(Kind::starting),
                                           CollectorState::of(Kind::paused),
                                           CollectorState::of(Kind::needsApproval),
                                           CollectorState::of(Kind::outdated)};
  for (const CollectorState& state : states) {
    expectThisSystemsWords(state.title() + " / " + state.explanation(), "the collector's state");
    // A fresh sample for each state, with its activity cleared, so the action and the detail are
    // built from the state alone.
    RecordingSettings settings = RecordingSettings::sample();
    settings.state = state;
    settings.activity = std::nullopt;
    // Not every state offers an action; when one does, its label is checked.
    if (const auto action = settings.primaryAction()) {
      expectThisSystemsWords(action->first, "the collector's action");
    }
    expectThisSystemsWords(settings.detail(), "the collector's detail");
  }
  for (const LoginItemState state : {LoginItemState::enabled, LoginItemState::disabled, LoginItemState::needsApproval,
                                     LoginItemState::unavailable}) {
    // States without a detail are checked as an empty string, which finds nothing.
    expectThisSystemsWords(LoginItemStates::detail(state).value_or(""), "the login item");
  }
  // Every finding rule's title.
  for (const FindingRule rule : FindingRules::all) {
    expectThisSystemsWords(std::string(FindingRules::title(rule)), "a rule's title");
  }
  // The ticked items, the longest form of the list.
  for (const std::string& item : RecordingSettings::sample().uninstall.items(true)) {
    expectThisSystemsWords(item, "the uninstall plan");
  }

  // A summary with no samples, reused by the last two statuses.
  StoreSummary summary;
  summary.path = "/data/quillmere.sqlite";
  summary.sampleCount = 0;
  // Six database statuses, from none at all to two with the summary, each passed to every message
  // builder.
  const std::vector<std::optional<DatabaseStatus>> statuses{
      std::nullopt,
      DatabaseStatus{"/data/quillmere.sqlite", false, false, std::nullopt, std::nullopt, std::nullopt},
      DatabaseStatus{"/data/quillmere.sqlite", true, false, std::nullopt, "The file is not a database.", std::nullopt},
      DatabaseStatus{"/data/quillmere.sqlite", true, false, std::nullopt, std::nullopt, 99},
      DatabaseStatus{"/data/quillmere.sqlite", true, false, summary, std::nullopt, std::nullopt},
      DatabaseStatus{"/data/quillmere.sqlite", true, true, summary, std::nullopt, std::nullopt},
  };
  // A fixed time, so the messages do not depend on the clock.
  const Date now = dateFromUnixSeconds(1'800'000'000);
  for (const std::optional<DatabaseStatus>& status : statuses) {
    // Each status goes through the database, not-recording and empty-period builders with both
    // flag values where they take one; the empty-period message is wrapped in an optional so all
    // five share one type.
    for (const std::optional<StateMessage>& message :
         {StateMessages::database(status, true), StateMessages::database(status, false),
          StateMessages::notRecording(status, now, true),
          StateMessages::notRecording(status, now, false),
          std::optional(StateMessages::emptyPeriod("today", status, now, true))}) {
      // Builders that have nothing to say for a status return none, and those are skipped.
      if (message) {
        expectThisSystemsWords(message->title + " / " + message->message + " / " + message->command.value_or(""),
                               "a state message");
      }
    }
  }
}

}  // namespace system_words_test
