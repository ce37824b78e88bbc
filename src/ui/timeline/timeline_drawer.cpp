/*
 * Slides a shadowed panel holding a read-only memo list over the page, driven by a 0–1 progress
 * value. setProgress and resizeEvent both re-place the panel. The scrim behind it grows darker as
 * progress rises. A tap is reported through onScrimTap only when the left-button press and its
 * release both land outside the panel.
 */
#include "ui/timeline/timeline_drawer.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/day_list/memo_list_widget.h"

TimelineDrawer::TimelineDrawer(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("timelineDrawer"));
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("timelineDrawerPanel"));
  panel_->setAutoFillBackground(true);
  auto* shadow = new QGraphicsDropShadowEffect(panel_);
  shadow->setBlurRadius(16);
  shadow->setOffset(0, 0);
  shadow->setColor(QColor(0, 0, 0, 90));
  panel_->setGraphicsEffect(shadow);
  auto* layout = new QVBoxLayout(panel_);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new MemoListWidget(panel_);
  layout->addWidget(list_);
}

// For example, a 1000 px page gets a 750 px panel. A negative page width gives 0.
qreal TimelineDrawer::panelWidth(qreal pageWidth) { return std::max<qreal>(0, pageWidth * 0.75); }

qreal TimelineDrawer::panelLeft(qreal pageWidth, qreal v) {
  const qreal w = panelWidth(pageWidth);
  // With pageWidth 1000 (w 750), v 0 gives left 1000, just past the right edge. v 0.5 gives 625
  // and v 1 gives 250. Values outside 0..1 are clamped first.
  return pageWidth - w + (1 - std::clamp<qreal>(v, 0, 1)) * w;
}

void TimelineDrawer::setProgress(qreal v) {
  progress_ = std::clamp<qreal>(v, 0, 1);
  placePanel();
  update();
}

void TimelineDrawer::setMemos(const DateTime& date, const QList<MemoPtr>& memos) {
  MemoListWidget::Fields f;
  f.date = date;
  f.showCalendarEvents = true;
  f.memos = memos;
  f.readOnly = true;
  list_->setFields(std::move(f));
}

void TimelineDrawer::setColors(const TimelineColors& colors) {
  QPalette pal = panel_->palette();
  pal.setColor(QPalette::Window, colors.surface);
  panel_->setPalette(pal);
}

void TimelineDrawer::placePanel() {
  const qreal left = panelLeft(width(), progress_);
  panel_->setGeometry(static_cast<int>(std::round(left)), 0, static_cast<int>(std::round(panelWidth(width()))),
                      height());
}

void TimelineDrawer::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  placePanel();
}

void TimelineDrawer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The scrim's alpha runs from 0 when closed to 0.25 when fully open.
  p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.25 * progress_));
}

void TimelineDrawer::mousePressEvent(QMouseEvent* e) {
  // Only a left press outside the panel arms the tap. Accepting the press keeps it from going on
  // to the parent.
  scrimPressed_ = e->button() == Qt::LeftButton && !panel_->geometry().contains(e->position().toPoint());
  e->accept();
}

void TimelineDrawer::mouseReleaseEvent(QMouseEvent* e) {
  const bool tap = scrimPressed_ && e->button() == Qt::LeftButton &&
                   !panel_->geometry().contains(e->position().toPoint());
  scrimPressed_ = false;
  e->accept();
  // The press state is reset before the callback runs, so the callback may hide or close the
  // drawer.
  if (tap && onScrimTap) onScrimTap();
}
