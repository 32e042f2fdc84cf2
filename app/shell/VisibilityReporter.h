#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QWindow;

// An invisible child of a window that tells whether that window is really on
// screen: shown, exposed, not minimised and not closing. It reports through
// `onChange` only when the answer changes; its first report is always
// delivered. The main window's host connects it to the model, so sampling
// and refreshing stop when nobody looks.
//
// Qt knows nothing of windows covered by others (X11 keeps them exposed), so
// covering reports nothing. With `ignoresOcclusion` exposure is not asked at
// all: a shown window that is not minimised counts as visible.
//
// It reacts to the window's show, hide, state, close and activation events
// and to its native window's expose events and visibility; nothing polls.
class VisibilityReporter final : public QWidget {
  Q_OBJECT

 public:
  VisibilityReporter(bool ignoresOcclusion, std::function<void(bool)> onChange, QWidget* parent = nullptr);
  // A reporter that goes away while its window counted as visible (or before
  // it reported at all) reports false.
  ~VisibilityReporter() override;

  void setOnChange(std::function<void(bool)> onChange) { onChange_ = std::move(onChange); }
  bool ignoresOcclusion() const { return ignoresOcclusion_; }

  // Evaluates the window now and reports a change; a closing window is not visible.
  void update(bool closing);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void movedToWindow();
  void watchNativeWindow();
  void stopWatching();
  bool windowIsVisible() const;
  void report(bool visible);

  bool ignoresOcclusion_;
  std::function<void(bool)> onChange_;
  QPointer<QWidget> window_;
  QPointer<QWindow> nativeWindow_;
  QMetaObject::Connection visibilityConnection_;
  std::optional<bool> lastReported_;
};
