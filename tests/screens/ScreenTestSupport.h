/*
 * Shared helpers for the screen tests. CallLog takes a SettingsControls, the sample by default,
 * and replaces every callback with one that appends a readable call name to `calls`; take()
 * returns the log and empties it. The ScreenTest functions all look at widgets through `visible`,
 * which keeps the descendants that show when the root shows. Built on it, they find a button by
 * its title, collect label texts and pick out labels drawn in red. Two more helpers send a key
 * press straight to a widget and run pending deleteLater deletions.
 */
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "design/TextLabel.h"
#include "screens/SettingsControls.h"

// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// Controls whose callbacks write what they were called with to `calls`.
struct CallLog {
  std::vector<std::string> calls;

  // Only the callbacks are replaced, so every other field of `base` (its states, texts and lists)
  // reaches the screen unchanged.
  SettingsControls controls(SettingsControls base = SettingsControls::sample()) {
    base.setLoginItem = [this](bool on) { calls.push_back(on ? "setLoginItem(true)" : "setLoginItem(false)"); };
    base.openLoginItems = [this] { calls.push_back("openLoginItems"); };
    base.setAgent = [this](const QString& id) { calls.push_back("setAgent(" + id.toStdString() + ")"); };
    base.revealAgentFolder = [this] { calls.push_back("revealAgentFolder"); };
    base.setShortStatus = [this](bool on) { calls.push_back(on ? "setShortStatus(true)" : "setShortStatus(false)"); };
    RecordingActions& actions = base.actions;
    actions.perform = [this](RecordingSettings::Action action) {
      // Indexed by the action's numeric value, so entry n is the name logged for the action whose
      // value is n.
      static const char* const names[] = {"start", "pause", "resume", "restart", "openLoginItems"};
      calls.push_back(std::string("perform(") + names[int(action)] + ")");
    };
    actions.installCommandLine = [this] { calls.push_back("installCommandLine"); };
    actions.removeCommandLine = [this] { calls.push_back("removeCommandLine"); };
    actions.installGuide = [this](const std::string& id) { calls.push_back("installGuide(" + id + ")"); };
    actions.removeGuide = [this](const std::string& id) { calls.push_back("removeGuide(" + id + ")"); };
    actions.removeLegacy = [this] { calls.push_back("removeLegacy"); };
    actions.uninstall = [this](bool deleting) {
      calls.push_back(deleting ? "uninstall(true)" : "uninstall(false)");
    };
    actions.downloadUpdate = [this] { calls.push_back("downloadUpdate"); };
    actions.setDatabaseAside = [this] { calls.push_back("setDatabaseAside"); };
    return base;
  }

  // The calls so far; the log is emptied.
  std::vector<std::string> take() { return std::exchange(calls, {}); }
};

namespace ScreenTest {

// The descendants of a type that show when the root shows.
template <typename T>
std::vector<T*> visible(const QWidget& root) {
  std::vector<T*> found;
  for (T* child : root.findChildren<T*>()) {
    // isVisibleTo is relative to `root`, so this works before the root is shown and ignores
    // whether the root itself is visible.
    if (child->isVisibleTo(&root)) {
      found.push_back(child);
    }
  }
  return found;
}

// The one visible button with that text, else none.
template <typename Button = QAbstractButton>
Button* button(const QWidget& root, const QString& title) {
  Button* match = nullptr;
  for (Button* candidate : visible<Button>(root)) {
    if (candidate->text() == title) {
      // A second button with the same title makes the result null, so an ambiguous title fails the
      // same way a missing one does.
      if (match != nullptr) {
        return nullptr;
      }
      match = candidate;
    }
  }
  return match;
}

// Every visible TextLabel's text.
inline std::vector<QString> texts(const QWidget& root) {
  std::vector<QString> found;
  for (const TextLabel* label : visible<TextLabel>(root)) {
    found.push_back(label->text());
  }
  return found;
}

inline bool showsText(const QWidget& root, const QString& text) {
  for (const QString& shown : texts(root)) {
    if (shown == text) {
      return true;
    }
  }
  return false;
}

// The texts drawn in red, top to bottom.
inline std::vector<QString> redTexts(const QWidget& root) {
  std::vector<TextLabel*> labels = visible<TextLabel>(root);
  // Sorted by each label's top edge in root coordinates; std::sort is not stable, so labels on the
  // same line come out in no set order.
  std::sort(labels.begin(), labels.end(), [&root](const TextLabel* left, const TextLabel* right) {
    return left->mapTo(&root, QPoint()).y() < right->mapTo(&root, QPoint()).y();
  });
  std::vector<QString> found;
  for (TextLabel* label : labels) {
    // The label is rendered off screen, so its colours are checked as actually drawn, not as set.
    const QImage image = label->grab().toImage();
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y) {
      for (int x = 0; x < image.width() && !red; ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // A pixel counts as red when its red channel exceeds 200 and both green and blue stay
        // below 120; the first such pixel ends both loops.
        red = pixel.red() > 200 && pixel.green() < 120 && pixel.blue() < 120;
      }
    }
    if (red) {
      found.push_back(label->text());
    }
  }
  return found;
}

// Sends a key press straight to the widget; true when it handled the key.
inline bool sendKey(QWidget& widget, Qt::Key key) {
  QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
  // The acceptance flag is cleared first, so a true result means the widget itself accepted the
  // key.
  event.setAccepted(false);
  QCoreApplication::sendEvent(&widget, &event);
  return event.isAccepted();
}

// Deletes the widgets that were handed to deleteLater.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace ScreenTest
