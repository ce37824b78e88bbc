/*
 * Draws one day on the timeline: an hour grid, event blocks, markers for single memos and for
 * chains of memos, and an optional now line. setContent, resizes and font or language changes all
 * run relayout, which rebuilds items_ with one Item per event and per non-empty chain, blocks
 * first; painting, hit-testing and hover all read that list. Hover callbacks follow the memo id
 * under the pointer, not the item index. A left-button press becomes a drag that scrolls the
 * enclosing scroll area once the pointer moves far enough; otherwise it is a tap on release.
 */
#include "ui/timeline/timeline_canvas.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

#include "ui/l10n/app_localizations.h"
#include "ui/kit/icons/icons.h"

namespace {

QFont sized(const QFont& base, int px, QFont::Weight weight = QFont::Normal) {
  QFont f = base;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// Scales the existing alpha, so a colour already at 0.5 faded by 0.6 ends at 0.3.
QColor faded(QColor c, qreal opacity) {
  c.setAlphaF(c.alphaF() * opacity);
  return c;
}

}  // namespace

TimelineCanvas::TimelineCanvas(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  // paintCanvas fills no background, so the widget stays non-opaque and whatever lies under it
  // shows through.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setFixedHeight(TimelineLayout::kCanvasHeight);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setMinimumWidth(0);
}

QSize TimelineCanvas::sizeHint() const { return QSize(360, TimelineLayout::kCanvasHeight); }

void TimelineCanvas::setContent(Content content) {
  content_ = std::move(content);
  relayout();
  update();
}

void TimelineCanvas::setColors(const TimelineColors& colors) {
  colors_ = colors;
  update();
}

// Item order is paint order, so markers are drawn over blocks, and itemAt scans backwards so the
// topmost item wins a click.
void TimelineCanvas::relayout() {
  items_.clear();
  items_.reserve(content_.events.size() + content_.chains.size());
  // Every rectangle depends on the width, which is why resizeEvent reruns this.
  const qreal pageWidth = width();

  for (const EventLayout& e : content_.events) {
    Item item;
    item.kind = Item::Kind::block;
    item.memo = e.memo;
    item.block = TimelineLayout::blockGeometry(e, pageWidth);
    item.rect = item.block.rect;
    item.text = TimelineLayout::firstLine(TimelineLayout::maskedContent(e.memo->content));
    items_.append(std::move(item));
  }

  // These 10 and 11 px sizes must match the ones paintMarker and paintCluster use, or the measured
  // rows will not fit the drawn text.
  const QFontMetricsF timeFm(sized(font(), 10));
  const QFontMetricsF summaryFm(sized(font(), 11));
  const AppLocalizations& texts = AppLocalizations::of(this);
  for (const QList<MemoPtr>& chain : content_.chains) {
    if (chain.isEmpty()) continue;
    const MemoPtr& first = chain.first();
    const int minute = TimelineLayout::minuteOfDay(first->timestamp);
    Item item;
    item.memo = first;
    item.time = TimelineLayout::timeText(first->timestamp);
    const qreal timeWidth = timeFm.horizontalAdvance(item.time);
    if (chain.size() == 1) {
      item.kind = Item::Kind::memo;
      item.text = TimelineLayout::markerSummary(*first);
      // Icon width: the 10 px diamond for memos with a file path, otherwise the 8 px circle, as
      // paintMarker draws them.
      const qreal kind = first->mdFilePath ? 10 : 8;
      const TimelineLayout::MarkerRow row = TimelineLayout::singleMarkerRow(
          minute, kind, timeWidth, summaryFm.horizontalAdvance(item.text), first->hasMedia(), pageWidth);
      item.rect = row.rect;
      item.summaryWidth = row.summaryWidth;
    } else {
      item.kind = Item::Kind::cluster;
      item.chain = chain;
      item.text = QStringLiteral("\u00B7 ") + texts.memoCount(QString::number(chain.size()));
      // Padding 8, icon 12, gap 4, time, gap 4, count text, padding 8, in the same steps
      // paintCluster takes; a 30 px time and 50 px text give 116.
      const qreal content = 8 + 12 + 4 + timeWidth + 4 + timeFm.horizontalAdvance(item.text) + 8;
      item.rect = TimelineLayout::clusterMarkerRect(minute, content, pageWidth);
    }
    items_.append(std::move(item));
  }

  // Keep the hover on the same memo when the day is read again under a resting pointer.
  hovered_ = -1;
  // hovered_ was reset first because the old index refers to the cleared list; setHovered compares
  // memo ids, so a memo still under the pointer fires no callbacks.
  if (pointerInside_) {
    setHovered(itemAt(mapFromGlobal(lastGlobalPos_)));
  } else {
    setHovered(-1);
  }
}

int TimelineCanvas::itemAt(const QPointF& pos) const {
  for (qsizetype i = items_.size() - 1; i >= 0; --i) {
    if (items_[i].rect.contains(pos)) return static_cast<int>(i);
  }
  return -1;
}

QRectF TimelineCanvas::hoveredRectInWindow() const {
  if (hovered_ < 0 || hovered_ >= items_.size() || !window()) return QRectF();
  const QRectF r = items_[hovered_].rect;
  return QRectF(QPointF(mapTo(window(), QPoint(0, 0))) + r.topLeft(), r.size());
}

void TimelineCanvas::setHovered(int index) {
  // A cluster gets no hover card: hovering one sets hovered_ but clears the id, so only the
  // previous memo's exit fires.
  const bool hasCard = index >= 0 && items_[index].kind != Item::Kind::cluster;
  const QString id = hasCard ? items_[index].memo->id : QString();
  hovered_ = index;
  // An unchanged memo id, including none to none, fires no callbacks.
  if (id == hoveredMemoId_) return;
  if (!hoveredMemoId_.isEmpty() && callbacks_.onHoverExit) callbacks_.onHoverExit();
  hoveredMemoId_ = id;
  if (hasCard && callbacks_.onHoverEnter) callbacks_.onHoverEnter(items_[index].memo);
}

// Uses the last global pointer position, so it catches a canvas that moved under a still pointer.
void TimelineCanvas::recheckHover() {
  if (!pointerInside_) return;
  setHovered(itemAt(mapFromGlobal(lastGlobalPos_)));
}

void TimelineCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  relayout();
}

void TimelineCanvas::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::FontChange || e->type() == QEvent::LanguageChange) {
    relayout();
    update();
  }
}

namespace {
QAbstractScrollArea* scrollAreaOf(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) return area;
  }
  return nullptr;
}
}  // namespace

void TimelineCanvas::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  pressed_ = true;
  dragging_ = false;
  // The press position is kept in global coordinates because the canvas itself moves while the
  // drag scrolls it.
  pressGlobalPos_ = e->globalPosition();
  QAbstractScrollArea* area = scrollAreaOf(this);
  // Without an enclosing scroll area, a drag scrolls nothing.
  pressScroll_ = area ? area->verticalScrollBar()->value() : 0;
  e->accept();
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent* e) {
  pointerInside_ = true;
  lastGlobalPos_ = e->globalPosition();
  if (pressed_) {
    const QPointF delta = e->globalPosition() - pressGlobalPos_;
    // Once the Manhattan distance reaches the application's start-drag distance, the press stays a
    // drag, even if the pointer comes back.
    if (!dragging_ && delta.manhattanLength() >= QApplication::startDragDistance()) dragging_ = true;
    if (dragging_) {
      if (QAbstractScrollArea* area = scrollAreaOf(this)) {
        // The content follows the pointer: starting at 300 and moving down 40 px sets 260, and the
        // scroll bar clamps the value to its range.
        area->verticalScrollBar()->setValue(pressScroll_ - static_cast<int>(delta.y()));
      }
    }
  }
  setHovered(itemAt(e->position()));
}

void TimelineCanvas::mouseReleaseEvent(QMouseEvent* e) {
  // A release with no press recorded here goes to the base class.
  if (e->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(e);
  pressed_ = false;
  // A drag never ends in a tap.
  if (dragging_) {
    dragging_ = false;
    return;
  }
  const int index = itemAt(e->position());
  if (index < 0) return;
  const Item item = items_[index];  // a callback may rebuild the canvas
  if (item.kind == Item::Kind::cluster) {
    if (callbacks_.onTapCluster) callbacks_.onTapCluster(item.chain);
  } else if (callbacks_.onTapMemo) {
    callbacks_.onTapMemo(item.memo);
  }
}

void TimelineCanvas::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  // Cleared so that relayout and recheckHover stop restoring hover from a stale position.
  pointerInside_ = false;
  setHovered(-1);
}

void TimelineCanvas::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  paintCanvas(p, e->rect());
}

void TimelineCanvas::paintCanvas(QPainter& p, const QRectF& clip) {
  p.setRenderHint(QPainter::Antialiasing);
  // Painting never goes below the canvas height, even if the exposed rect does.
  p.setClipRect(clip.intersected(QRectF(0, 0, width(), TimelineLayout::kCanvasHeight)));
  const qreal w = width();

  // Hour grid.
  const QFont labelFont = sized(font(), 10);
  p.setFont(labelFont);
  const QFontMetricsF labelFm(labelFont);
  // One hour of margin on each side, clamped to 0–23, keeps labels that cross the clip edge; a
  // clip top 5.5 hour heights down starts at hour 4.
  const int firstHour = std::clamp(static_cast<int>(clip.top()) / TimelineLayout::kHourHeight - 1, 0, 23);
  const int lastHour = std::clamp(static_cast<int>(clip.bottom()) / TimelineLayout::kHourHeight + 1, 0, 23);
  const QColor labelColor = faded(colors_.onSurfaceVariant, 0.6);
  const QPen rulePen(faded(colors_.outlineVariant, 0.3), 0.5);
  for (int h = firstHour; h <= lastHour; ++h) {
    const qreal top = h * TimelineLayout::kHourHeight;
    p.setPen(labelColor);
    p.drawText(QRectF(0, top, TimelineLayout::kLabelColumn - 8, labelFm.height()), Qt::AlignRight | Qt::AlignTop,
               TimelineLayout::hourLabel(h));
    // The rule starts at the label column and is skipped when no width is left past it.
    if (w > TimelineLayout::kLabelColumn) {
      p.setPen(rulePen);
      p.drawLine(QPointF(TimelineLayout::kLabelColumn, top + 6.25), QPointF(w, top + 6.25));
    }
  }

  // Blocks, then markers (later ones on top).
  for (const Item& item : items_) {
    // Items outside the exposed area or with no width are not painted.
    if (!item.rect.intersects(clip) || item.rect.width() <= 0) continue;
    switch (item.kind) {
      case Item::Kind::block: paintBlock(p, item); break;
      case Item::Kind::memo: paintMarker(p, item); break;
      case Item::Kind::cluster: paintCluster(p, item); break;
    }
  }

  // Drawn last, so it lies over blocks and markers.
  if (content_.showNowLine) paintNowLine(p);
}

// Text is clipped to the rounded block, so short blocks cut their lines at the shape; the title
// comes first, then the time and location lines as blockGeometry allows.
void TimelineCanvas::paintBlock(QPainter& p, const Item& item) {
  const TimelineLayout::Block& b = item.block;
  p.save();
  QPainterPath shape;
  shape.addRoundedRect(b.rect, 8, 8);
  p.fillPath(shape, colors_.block);
  p.setClipPath(shape, Qt::IntersectClip);

  const QRectF inner = b.rect.adjusted(8, b.verticalInset, -8, -b.verticalInset);
  const qreal innerWidth = std::max<qreal>(0, inner.width());
  qreal y = inner.top();

  const QFont titleFont = sized(font(), b.titlePixelSize, QFont::DemiBold);
  const QFontMetricsF titleFm(titleFont);
  p.setFont(titleFont);
  p.setPen(colors_.blockText);
  p.drawText(QRectF(inner.left(), y, innerWidth, titleFm.height()), Qt::AlignLeft | Qt::AlignTop,
             titleFm.elidedText(item.text, Qt::ElideRight, innerWidth));
  y += titleFm.height();

  const QFont subFont = sized(font(), 10);
  const QFontMetricsF subFm(subFont);
  p.setFont(subFont);
  p.setPen(colors_.blockSubText);
  if (b.showTimeLine) {
    p.drawText(QRectF(inner.left(), y, innerWidth, subFm.height()), Qt::AlignLeft | Qt::AlignTop,
               subFm.elidedText(TimelineLayout::blockTimeLine(*item.memo), Qt::ElideRight, innerWidth));
    y += subFm.height();
  }
  if (b.showLocationLine) {
    // Centres the 10 px icon on the line, so a 13 px line puts it 1.5 px below the line's top.
    const qreal iconTop = y + (subFm.height() - 10) / 2;
    Icons::paint(p, Icons::Name::place, QRectF(inner.left(), iconTop, 10, 10),
                         colors_.blockSubText);
    const qreal textLeft = inner.left() + 12;
    const qreal textWidth = std::max<qreal>(0, inner.right() - textLeft);
    p.setPen(colors_.blockSubText);
    p.drawText(QRectF(textLeft, y, textWidth, subFm.height()), Qt::AlignLeft | Qt::AlignTop,
               subFm.elidedText(*item.memo->eventLocation, Qt::ElideRight, textWidth));
  }
  p.restore();
}

// Steps x from left to right through the parts whose widths relayout measured for singleMarkerRow:
// icon, time, summary, then the attachment icon.
void TimelineCanvas::paintMarker(QPainter& p, const Item& item) {
  p.save();
  // Clipped to its row, so a narrow row cuts off the summary or the attachment icon instead of
  // spilling over.
  p.setClipRect(item.rect, Qt::IntersectClip);
  const QRectF r = item.rect;
  const qreal cy = r.center().y();
  qreal x = r.left();
  if (item.memo->mdFilePath) {
    Icons::paint(p, Icons::Name::diamond, QRectF(x, cy - 5, 10, 10), colors_.secondary);
    x += 10;
  } else {
    Icons::paint(p, Icons::Name::circle, QRectF(x, cy - 4, 8, 8), colors_.tertiary);
    x += 8;
  }
  x += 6;
  const QFont timeFont = sized(font(), 10);
  const QFontMetricsF timeFm(timeFont);
  p.setFont(timeFont);
  p.setPen(colors_.onSurfaceVariant);
  const qreal timeWidth = timeFm.horizontalAdvance(item.time);
  p.drawText(QRectF(x, r.top(), timeWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, item.time);
  x += timeWidth + 6;
  const QFont summaryFont = sized(font(), 11);
  const QFontMetricsF summaryFm(summaryFont);
  p.setFont(summaryFont);
  p.setPen(faded(colors_.onSurface, 0.8));
  // A summaryWidth of 0 or less means there is no room, and the summary is left out.
  if (item.summaryWidth > 0) {
    p.drawText(QRectF(x, r.top(), item.summaryWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               summaryFm.elidedText(item.text, Qt::ElideRight, item.summaryWidth));
  }
  x += item.summaryWidth;
  if (item.memo->hasMedia()) {
    Icons::paint(p, Icons::Name::attach, QRectF(x + 4, cy - 5, 10, 10), colors_.onSurfaceVariant);
  }
  p.restore();
}

void TimelineCanvas::paintCluster(QPainter& p, const Item& item) {
  p.save();
  const QRectF r = item.rect;
  QPainterPath box;
  // Inset by 0.25 so the 0.5 px outline lies inside the item rect.
  box.addRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
  p.fillPath(box, faded(colors_.tertiary, 0.12));
  p.setPen(QPen(faded(colors_.tertiary, 0.3), 0.5));
  p.drawPath(box);
  p.setClipPath(box, Qt::IntersectClip);
  const qreal cy = r.center().y();
  qreal x = r.left() + 8;
  Icons::paint(p, Icons::Name::layers, QRectF(x, cy - 6, 12, 12), colors_.tertiary);
  x += 12 + 4;
  const QFont f = sized(font(), 10);
  const QFontMetricsF fm(f);
  p.setFont(f);
  p.setPen(colors_.onSurfaceVariant);
  const qreal timeWidth = fm.horizontalAdvance(item.time);
  p.drawText(QRectF(x, r.top(), timeWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, item.time);
  x += timeWidth + 4;
  p.setPen(faded(colors_.onSurface, 0.7));
  // The count text is not elided; the box's clip path cuts it off.
  p.drawText(QRectF(x, r.top(), std::max<qreal>(0, r.right() - x), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
             item.text);
  p.restore();
}

void TimelineCanvas::paintNowLine(QPainter& p) {
  const qreal top = TimelineLayout::nowLineTop(content_.now);
  const qreal cy = top + 5;
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(colors_.nowLine);
  p.drawEllipse(QRectF(36, top, 10, 10));
  // No line is drawn when the canvas is no wider than the dot's right edge.
  if (width() > 46) p.drawRect(QRectF(46, cy - 0.75, width() - 46, 1.5));
  p.restore();
}
