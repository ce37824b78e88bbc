#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class DelayScheduler;
class QWidget;

// Tells a tap from a long press on a widget: a press of the primary button that is held for
// 500 ms without moving more than 18 px is a long press (reported at once, with the press's
// global position); one released earlier is a tap (with its local position). A press that moves
// further is neither. The filter watches the widget's own mouse events; children that should
// count as the widget are made transparent to the mouse.
class LongPressFilter : public QObject {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;
  static constexpr int kSlop = 18;

  // `scheduler` nullptr: the real timers.
  explicit LongPressFilter(QWidget* target, DelayScheduler* scheduler = nullptr);

  std::function<void(QPoint localPos)> onTap;
  std::function<void(QPoint globalPos)> onLongPress;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DelayScheduler* scheduler_;
  bool pressed_ = false;
  bool fired_ = false;
  bool moved_ = false;
  QPoint pressGlobal_;
  int generation_ = 0;
};
