/*
 * Lays child pages side by side and shifts them by a horizontal offset; drags, animations, jumps
 * and wheel turns all set it through setOffset. setOffset clamps the offset and emits pageChanged
 * when the nearest page changes. A drag starts after a mostly horizontal move past the slop and
 * tracks the offset's velocity. On release it animates to the page settlePage picks. Resizing
 * keeps the current page, not the pixel offset.
 */
#include "ui/kit/sticky_pager.h"

#include <QMouseEvent>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// Horizontal travel in pixels before a press becomes a drag.
constexpr qreal kDragSlop = 8;
}  // namespace

StickyPager::StickyPager(QWidget* parent) : QWidget(parent) {
  anim_ = new QVariantAnimation(this);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toReal()); });
}

void StickyPager::addPage(QWidget* page) {
  page->setParent(this);
  pages_.append(page);
  layoutPages();
  page->show();
}

qreal StickyPager::dragOffset(qreal offset, qreal pointerDelta) {
  // A rightward pointer move (positive delta) lowers the offset, bringing earlier pages into view.
  return offset - pointerDelta * kDragFactor;
}

int StickyPager::settlePage(qreal offset, qreal pageWidth, qreal velocity, int pageCount) {
  if (pageWidth <= 0 || pageCount <= 0) return 0;
  // Example: offset 450 on 300 px pages gives 1.5; a forward fling makes 2.0, page 2; a slow
  // release rounds 1.5 up to 2 as well; a backward fling gives page 1.
  qreal page = offset / pageWidth;
  if (velocity > kMinFlingVelocity) page += 0.5;
  else if (velocity < -kMinFlingVelocity) page -= 0.5;
  return std::clamp(static_cast<int>(std::lround(page)), 0, pageCount - 1);
}

// With no pages or zero width the maximum is 0, pinning the offset.
qreal StickyPager::maxOffset() const { return std::max(0, pageCount() - 1) * qreal(width()); }

void StickyPager::setOffset(qreal offset) {
  offset_ = std::clamp(offset, 0.0, maxOffset());
  layoutPages();
  // At zero width the current page is kept, avoiding a division by zero.
  const int nearest = width() > 0 ? std::clamp(static_cast<int>(std::lround(offset_ / width())), 0, std::max(0, pageCount() - 1)) : currentPage_;
  if (nearest != currentPage_) {
    currentPage_ = nearest;
    emit pageChanged(currentPage_);
  }
}

void StickyPager::layoutPages() {
  for (int i = 0; i < pages_.size(); ++i) {
    // Page i sits at i widths minus the offset, so an offset of k widths shows page k exactly.
    pages_[i]->setGeometry(static_cast<int>(std::lround(i * width() - offset_)), 0, width(), height());
  }
}

void StickyPager::animateToPage(int page, int durationMs) {
  page = std::clamp(page, 0, std::max(0, pageCount() - 1));
  anim_->stop();
  anim_->setDuration(durationMs);
  anim_->setEasingCurve(QEasingCurve::InOutCubic);
  anim_->setStartValue(offset_);
  anim_->setEndValue(page * qreal(width()));
  anim_->start();
}

void StickyPager::jumpToPage(int page) {
  anim_->stop();
  setOffset(std::clamp(page, 0, std::max(0, pageCount() - 1)) * qreal(width()));
}

void StickyPager::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Keep the page, not the pixel offset.
  anim_->stop();
  offset_ = currentPage_ * qreal(width());
  layoutPages();
}

void StickyPager::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  pressed_ = true;
  dragging_ = false;
  pressPos_ = lastPos_ = e->position();
  velocity_ = 0;
  moveClock_.start();
  e->accept();
}

void StickyPager::mouseMoveEvent(QMouseEvent* e) {
  if (!pressed_) return QWidget::mouseMoveEvent(e);
  const QPointF pos = e->position();
  if (!dragging_) {
    const QPointF d = pos - pressPos_;
    // A short or mostly vertical move does not start a drag.
    if (std::abs(d.x()) < kDragSlop || std::abs(d.x()) < std::abs(d.y())) return;
    dragging_ = true;
    // Grabbing stops a running settle animation, so the drag continues from the current offset.
    anim_->stop();
    lastPos_ = pos;
    moveClock_.restart();
    return;
  }
  const qreal dx = pos.x() - lastPos_.x();
  // At least 1 ms, so two moves within one millisecond cannot divide by zero.
  const qint64 ms = std::max<qint64>(1, moveClock_.restart());
  const qreal before = offset_;
  setOffset(dragOffset(offset_, dx));
  // Velocity in offset pixels per second after clamping, so pushing past either end measures zero.
  velocity_ = (offset_ - before) * 1000.0 / ms;
  lastPos_ = pos;
}

void StickyPager::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
  pressed_ = false;
  if (dragging_) {
    dragging_ = false;
    // A release more than 100 ms after the last move is not a fling.
    if (moveClock_.elapsed() > 100) velocity_ = 0;  // the pointer rested before letting go
    animateToPage(settlePage(offset_, width(), velocity_, pageCount()), 250);
  }
}

void StickyPager::wheelEvent(QWheelEvent* e) {
  // feed returns 0 unless a gesture completes; animateToPage clamps a turn past either end.
  if (const int dir = wheel_.feed(e)) animateToPage(currentPage_ + dir);
}
