#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QTouchEvent>

// The viewers follow mouse and touch alike: a real (not synthesized) left-button mouse is the
// pointer `kMouse`, touch points keep their own ids. `route` hands a mouse or touch event on to
// the viewer's pressed, moved and released handlers (id, position) and answers whether it took the event.
namespace PointerEvents {

inline constexpr int kMouse = -1;

enum class Phase { pressed, moved, released };

template <typename Handler>
bool routeTo(QEvent* e, bool doubleClickPresses, Handler&& handler) {
  switch (e->type()) {
    case QEvent::MouseButtonDblClick:
      if (!doubleClickPresses) return false;
      [[fallthrough]];
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->source() != Qt::MouseEventNotSynthesized || me->button() != Qt::LeftButton) return false;
      handler(e->type() == QEvent::MouseButtonRelease ? Phase::released : Phase::pressed, kMouse, me->position());
      return true;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(e);
      if (me->source() != Qt::MouseEventNotSynthesized) return false;
      handler(Phase::moved, kMouse, me->position());
      return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      for (const QEventPoint& pt : static_cast<QTouchEvent*>(e)->points()) {
        switch (pt.state()) {
          case QEventPoint::Pressed: handler(Phase::pressed, pt.id(), pt.position()); break;
          case QEventPoint::Updated: handler(Phase::moved, pt.id(), pt.position()); break;
          case QEventPoint::Released: handler(Phase::released, pt.id(), pt.position()); break;
          default: break;
        }
      }
      e->accept();
      return true;
    default:
      return false;
  }
}

template <typename Viewer>
bool route(QEvent* e, bool doubleClickPresses, Viewer* v, void (Viewer::*pressed)(int, QPointF),
           void (Viewer::*moved)(int, QPointF), void (Viewer::*released)(int, QPointF)) {
  return routeTo(e, doubleClickPresses, [&](Phase phase, int id, QPointF pos) {
    if (phase == Phase::pressed) (v->*pressed)(id, pos);
    else if (phase == Phase::moved) (v->*moved)(id, pos);
    else (v->*released)(id, pos);
  });
}

}  // namespace PointerEvents
