#pragma once

#include <QList>
#include <QPointF>
#include <QWidget>
#include <functional>

#include "core/memos/memo.h"
#include "core/base/date_time.h"
#include "ui/timeline/event_layout.h"
#include "ui/timeline/timeline_colors.h"
#include "ui/timeline/timeline_layout.h"

// The 1440 px canvas of one day: the hour grid, the event blocks, the memo markers and the now
// line, painted in that order. Everything on it is painted rather than built from child widgets,
// so a busy day costs only what is in view. It finds what the pointer is over itself and reports
// hovers and taps through its callbacks.
class TimelineCanvas : public QWidget {
  Q_OBJECT
 public:
  struct Content {
    QList<EventLayout> events;         // laid out by computeOverlapLayout
    QList<QList<MemoPtr>> chains;      // of the day's plain memos
    bool showNowLine = false;
    DateTime now;
  };

  // One thing drawn on the canvas, in painting order.
  struct Item {
    enum class Kind { block, memo, cluster };
    Kind kind = Kind::block;
    QRectF rect;
    MemoPtr memo;                  // the event, the single memo, or the chain's first memo
    QList<MemoPtr> chain;          // a cluster's memos
    TimelineLayout::Block block;   // for blocks
    QString time;                  // "09:05" for markers
    QString text;                  // the block title, the marker summary, or "· N memos"
    qreal summaryWidth = 0;        // for single markers
  };

  struct Callbacks {
    // The pointer rests on a view that has a hover card (a block or a single marker), or left it.
    std::function<void(const MemoPtr&)> onHoverEnter;
    std::function<void()> onHoverExit;
    std::function<void(const MemoPtr&)> onTapMemo;
    std::function<void(const QList<MemoPtr>&)> onTapCluster;
  };

  explicit TimelineCanvas(QWidget* parent = nullptr);

  void setContent(Content content);
  void setColors(const TimelineColors& colors);
  void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

  const QList<Item>& items() const { return items_; }
  // The topmost item at a canvas point, or -1.
  int itemAt(const QPointF& pos) const;
  // The canvas rectangle of the hovered item in `window()` coordinates; empty when none.
  QRectF hoveredRectInWindow() const;
  // Looks again at what lies under the pointer (after a scroll moved the canvas under it).
  void recheckHover();

  QSize sizeHint() const override;

  // Paints the part `clip` of the canvas (the paint event's work, for benchmarks too).
  void paintCanvas(QPainter& p, const QRectF& clip);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void relayout();
  void setHovered(int index);
  void paintBlock(QPainter& p, const Item& item);
  void paintMarker(QPainter& p, const Item& item);
  void paintCluster(QPainter& p, const Item& item);
  void paintNowLine(QPainter& p);

  Content content_;
  TimelineColors colors_;
  Callbacks callbacks_;
  QList<Item> items_;
  int hovered_ = -1;
  QString hoveredMemoId_;
  bool pointerInside_ = false;
  QPointF lastGlobalPos_;

  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressGlobalPos_;
  int pressScroll_ = 0;
};
