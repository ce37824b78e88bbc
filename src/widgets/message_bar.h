#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

class DelayScheduler;

// The transient message bar: one short line of text floating at the bottom of the window, over
// everything, gone after its time. One bar per window: a new message replaces the shown one.
// The text is shown as plain text.
class MessageBar : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kDefaultMs = 4000;

  // Shows `text` in the window of `anchor` for `durationMs`; nullptr when there is no window.
  static MessageBar* show(QWidget* anchor, const QString& text, int durationMs = kDefaultMs,
                          DelayScheduler* scheduler = nullptr);

  // The bar shown in the window of `anchor`, if any.
  static MessageBar* current(const QWidget* anchor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MessageBar(QWidget* window, const QString& text);
  void place();
};
