#pragma once

#include "ui/kit/sideways_wheel_gesture.h"

#include <QElapsedTimer>
#include <QList>
#include <QWidget>

class QVariantAnimation;

// A horizontal pager of whole pages. Dragging moves it at 0.6 of the pointer's speed (it
// "sticks" a little), a release settles on a whole page, a quick fling goes to the next one.
class StickyPager : public QWidget {
  Q_OBJECT
 public:
  static constexpr qreal kDragFactor = 0.6;
  static constexpr qreal kMinFlingVelocity = 50.0;  // px per second

  explicit StickyPager(QWidget* parent = nullptr);

  void addPage(QWidget* page);
  int pageCount() const { return static_cast<int>(pages_.size()); }
  QWidget* page(int i) const { return pages_.value(i); }
  // The page shown (the nearest one while moving).
  int currentPage() const { return currentPage_; }
  qreal offset() const { return offset_; }

  void animateToPage(int page, int durationMs = 300);
  void jumpToPage(int page);

  // The scroll offset after the pointer moved by `pointerDelta` px (positive: to the right).
  static qreal dragOffset(qreal offset, qreal pointerDelta);
  // The page a release settles on, given the offset and the release velocity in offset px/s.
  static int settlePage(qreal offset, qreal pageWidth, qreal velocity, int pageCount);

 signals:
  void pageChanged(int page);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;

 private:
  void setOffset(qreal offset);
  void layoutPages();
  qreal maxOffset() const;

  QList<QWidget*> pages_;
  qreal offset_ = 0;
  int currentPage_ = 0;
  QVariantAnimation* anim_ = nullptr;

  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressPos_;
  QPointF lastPos_;
  qreal velocity_ = 0;
  QElapsedTimer moveClock_;
  SidewaysWheelGesture wheel_;
};
