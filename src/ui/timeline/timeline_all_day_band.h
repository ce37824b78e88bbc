#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>
#include <functional>

#include "core/memos/memo.h"
#include "ui/timeline/timeline_colors.h"

// The band of the day's all-day events above the timeline canvas: the "All day" label and one
// chip per event. It does not scroll with the canvas.
class TimelineAllDayBand : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const MemoPtr&)> onHoverEnter;
    std::function<void()> onHoverExit;
    std::function<void(const MemoPtr&)> onTapMemo;
  };

  explicit TimelineAllDayBand(QWidget* parent = nullptr);

  void setEvents(const QList<MemoPtr>& events);
  void setColors(const TimelineColors& colors);
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

  const QList<MemoPtr>& events() const { return events_; }
  QRectF chipRect(int index) const;
  int chipAt(const QPointF& pos) const;
  QRectF hoveredRectInWindow() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  qreal labelHeight() const;
  qreal chipHeight() const;
  void setHovered(int index);

  QList<MemoPtr> events_;
  TimelineColors colors_;
  Callbacks callbacks_;
  int hovered_ = -1;
};
