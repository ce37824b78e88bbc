/*
 * Tells taps from long presses of the left button through the target's event filter. A press arms
 * a delayed check with the scheduler, a move beyond the slop marks the press as moved, and the
 * release decides whether it was a tap. The generation counter ties each scheduled check to one
 * press. A check left over from an earlier press, or one cancelled by a release, ungrab or hide,
 * does nothing.
 */
#include "ui/kit/long_press_filter.h"

#include <QMouseEvent>
#include <QWidget>

#include "ui/kit/delay_scheduler.h"

LongPressFilter::LongPressFilter(QWidget* target, DelayScheduler* scheduler)
    : QObject(target), scheduler_(scheduler ? scheduler : &DelayScheduler::system()) {
  target->installEventFilter(this);
}

bool LongPressFilter::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) break;
      pressed_ = true;
      fired_ = false;
      moved_ = false;
      pressGlobal_ = me->globalPosition().toPoint();
      // The bump invalidates any check still pending from an earlier press; the lambda captures
      // this press's value to compare later.
      const int generation = ++generation_;
      scheduler_->schedule(this, kLongPressMs, [this, generation] {
        if (generation != generation_ || !pressed_ || moved_ || fired_) return;
        fired_ = true;
        if (onLongPress) onLongPress(pressGlobal_);
      });
      // Returning true swallows the press, so the widget itself never receives it.
      return true;
    }
    case QEvent::MouseMove: {
      if (!pressed_) break;
      auto* me = static_cast<QMouseEvent*>(event);
      // Example: press at (100,100), move to (110,109): Manhattan length 19 > 18, so the press can
      // no longer become a tap or a long press, even if the pointer comes back.
      if ((me->globalPosition().toPoint() - pressGlobal_).manhattanLength() > kSlop) moved_ = true;
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton || !pressed_) break;
      pressed_ = false;
      ++generation_;
      // A press that already fired as a long press is not reported as a tap as well.
      const bool tap = !fired_ && !moved_;
      if (tap && onTap) {
        auto* w = static_cast<QWidget*>(watched);
        const QPoint local = w->mapFromGlobal(me->globalPosition().toPoint());
        onTap(local);
      }
      return true;
    }
    case QEvent::MouseButtonDblClick:
      // A quick second click is a second tap, not a different gesture.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A synthetic press restarts the press tracking, so the release that follows completes an
        // ordinary tap.
        QMouseEvent press(QEvent::MouseButtonPress, static_cast<QMouseEvent*>(event)->position(),
                          static_cast<QMouseEvent*>(event)->globalPosition(), Qt::LeftButton, Qt::LeftButton,
                          static_cast<QMouseEvent*>(event)->modifiers());
        return eventFilter(watched, &press);
      }
      break;
    case QEvent::UngrabMouse:
    case QEvent::Hide:
      // Losing the grab or the widget abandons the press without a tap; the generation bump
      // cancels the pending check.
      pressed_ = false;
      ++generation_;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
