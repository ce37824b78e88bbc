/*
 * Paints a date grid: a weekday name row and then the rows that CalendarMath::rows gives for the
 * focused day and format, with a selection bubble drawn over the selected cell. State comes in
 * through setState and setBubble, and each of them repaints. Cell geometry is shared by painting
 * and hit testing: columns are a seventh of the width and rows have fixed heights below the
 * weekday row. Mouse press and release pairs, touch sequences (first point only) and wheel input
 * are turned into dayTapped for in-range days and into swiped with -1 or +1.
 */
#include "ui/date_strip/calendar_grid_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QWheelEvent>

#include "core/base/clock.h"

namespace {
const QColor kOtherMonthGrey(0xAE, 0xAE, 0xAE);
const QColor kDisabledGrey(0xBF, 0xBF, 0xBF);
constexpr qreal kSwipeDistance = 50;  // px a touch must travel sideways to turn the page
}  // namespace

CalendarGridView::CalendarGridView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_AcceptTouchEvents);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Gives rowCount and sizeHint a valid date to work from before the first setState arrives.
  focused_ = Clock::today();
}

void CalendarGridView::setState(CalendarFormat format, QDate focusedDay, QDate selectedDay, QDate today) {
  // Computed before the fields are overwritten, because rowCount() still reads the old focused_
  // and format_. A month of 5 rows followed by a month of 6 rows sets this, so the layout picks up
  // the taller sizeHint.
  const bool rowsChange = format != format_ || rowCount() != static_cast<int>(CalendarMath::rows(focusedDay, format).size());
  format_ = format;
  focused_ = focusedDay;
  selected_ = selectedDay;
  today_ = today;
  if (rowsChange) updateGeometry();
  update();
}

void CalendarGridView::setBubble(const Bubble& bubble) {
  bubble_ = bubble;
  update();
}

int CalendarGridView::rowCount() const {
  return static_cast<int>(CalendarMath::rows(focused_, format_).size());
}

QSize CalendarGridView::sizeHint() const {
  // The height is 16 + rows × 52. A week is 68 px high and a 5-row month is 276 px high. The
  // preferred width gives 48 px per column.
  return QSize(7 * 48, kWeekdayRowHeight + rowCount() * kDayRowHeight);
}

QSize CalendarGridView::minimumSizeHint() const {
  return QSize(7 * 24, kWeekdayRowHeight + rowCount() * kDayRowHeight);
}

QMarginsF CalendarGridView::cellMargins() const {
  // Week cells keep no bottom margin, so the tab's square bottom reaches the bottom of the row.
  return format_ == CalendarFormat::week ? QMarginsF(4, 4, 4, 0) : QMarginsF(4, 4, 4, 4);
}

QPainterPath CalendarGridView::cellShape(const QRectF& box) const {
  QPainterPath path;
  if (format_ == CalendarFormat::week) {
    // A tab: rounded top corners, square bottom.
    const qreal r = std::min<qreal>(20, std::min(box.width(), box.height()) / 2);
    // The path runs from the bottom-left corner up the left side, arcs from 180° to 90°, crosses
    // the top, arcs from 90° to 0°, runs down the right side and closes along the bottom.
    path.moveTo(box.left(), box.bottom());
    path.lineTo(box.left(), box.top() + r);
    path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(box.right() - r, box.top());
    path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(box.right(), box.bottom());
    path.closeSubpath();
  } else {
    // The cap of 40 usually exceeds half the side, so cells become pills. A 40×44 box gets r = 20.
    const qreal r = std::min<qreal>(40, std::min(box.width(), box.height()) / 2);
    path.addRoundedRect(box, r, r);
  }
  return path;
}

bool CalendarGridView::selectedInFocusedMonth() const {
  // Compares against focused_'s month, not the visible page. A week that spans two months counts
  // only when the selection shares focused_'s month.
  return selected_.isValid() && selected_.year() == focused_.year() && selected_.month() == focused_.month();
}

std::optional<QRectF> CalendarGridView::cellRect(QDate day) const {
  // A zero width yields nothing, so callers never measure a degenerate cell.
  if (!day.isValid() || width() <= 0) return std::nullopt;
  const auto rows = CalendarMath::rows(focused_, format_);
  const qreal w = width() / 7.0;
  for (int r = 0; r < rows.size(); ++r) {
    // indexOf gives -1 for a day not in the row. Blank month slots are invalid dates and never
    // match a real day.
    const int c = static_cast<int>(rows[r].indexOf(day));
    if (c >= 0) return QRectF(c * w, kWeekdayRowHeight + r * kDayRowHeight, w, kDayRowHeight);
  }
  return std::nullopt;
}

QDate CalendarGridView::dayAt(const QPointF& pos) const {
  // A point in the weekday row hits no day.
  if (pos.y() < kWeekdayRowHeight || width() <= 0) return QDate();
  // With a width of 336, the point (100, 80) gives r = (80 − 16) / 52 = 1 and c = 100 / 48 = 2, so
  // the result is rows[1][2].
  const int r = static_cast<int>((pos.y() - kWeekdayRowHeight) / kDayRowHeight);
  const int c = static_cast<int>(pos.x() / (width() / 7.0));
  const auto rows = CalendarMath::rows(focused_, format_);
  if (r < 0 || r >= rows.size() || c < 0 || c >= 7) return QDate();
  return rows[r][c];
}

std::optional<QRectF> CalendarGridView::bubbleRect() const {
  if (!bubble_.present || !selectedInFocusedMonth()) return std::nullopt;
  const auto cell = cellRect(selected_);
  if (!cell) return std::nullopt;  // the selected cell is not on this page
  // The bubble uses the measured size passed in setBubble, placed at the cell's current top-left
  // corner.
  return QRectF(cell->topLeft(), bubble_.size);
}

bool CalendarGridView::isTinted(QDate day) const {
  // A selected today gets the bubble instead of the tint, and an out-of-range today gets no tint.
  return day == today_ && day != selected_ && CalendarMath::inRange(day);
}

QColor CalendarGridView::digitColor(QDate day) const {
  const ThemeColors& roles = AppTheme::current();
  // Out-of-range days are grey even when selected.
  if (!CalendarMath::inRange(day)) return kDisabledGrey;
  const bool selected = day == selected_;
  // The bubble draws the digit itself, so the plain digit is hidden. A selection outside the
  // focused month has no bubble and shows normally.
  if (selected) return selectedInFocusedMonth() ? QColor(Qt::transparent) : roles.onSurface;
  if (day == today_) return roles.onSurface;
  // Only week rows hold days of other months, because month rows leave those slots blank.
  if (format_ == CalendarFormat::week && day.month() != focused_.month()) return kOtherMonthGrey;
  return roles.onSurface;
}

void CalendarGridView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeColors& roles = AppTheme::current();
  const qreal w = width() / 7.0;

  QFont weekdayFont = font();
  weekdayFont.setPixelSize(11);
  p.setFont(weekdayFont);
  p.setPen(roles.onSurface);
  const QStringList names = CalendarMath::weekdayNames();
  for (int c = 0; c < 7; ++c) {
    p.drawText(QRectF(c * w, 0, w, kWeekdayRowHeight), Qt::AlignCenter, names[c]);
  }

  QFont dayFont = font();
  dayFont.setPixelSize(16);
  dayFont.setWeight(QFont::Bold);
  p.setFont(dayFont);
  const auto rows = CalendarMath::rows(focused_, format_);
  for (const auto& row : rows) {
    for (const QDate& day : row) {
      // Skips the blank slots of month rows.
      if (!day.isValid()) continue;
      const QRectF cell = *cellRect(day);
      const QRectF box = cell.marginsRemoved(cellMargins());
      // The tint goes under the digit, so it is filled first.
      if (isTinted(day)) {
        p.fillPath(cellShape(box), roles.surfaceContainerHighest);
      }
      p.setPen(digitColor(day));
      p.drawText(box, Qt::AlignCenter, QString::number(day.day()));
    }
  }

  // Painted after every cell so that it covers the selected one. A zero opacity skips drawing.
  if (const auto rect = bubbleRect(); rect && bubble_.opacity > 0) {
    p.setOpacity(bubble_.opacity);
    const QRectF box = rect->marginsRemoved(cellMargins());
    p.fillPath(cellShape(box), roles.onSurface);
    p.setPen(roles.surface);
    p.drawText(box, Qt::AlignCenter, QString::number(selected_.day()));
    p.setOpacity(1.0);
  }
}

void CalendarGridView::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // The release has to land on this same day for a tap to count.
  pressedDay_ = dayAt(e->position());
  e->accept();
}

void CalendarGridView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const QDate day = dayAt(e->position());
  // Dragging from one cell to another between press and release cancels the tap.
  if (day.isValid() && day == pressedDay_ && CalendarMath::inRange(day)) emit dayTapped(day);
  pressedDay_ = QDate();
  e->accept();
}

void CalendarGridView::wheelEvent(QWheelEvent* e) {
  // feed yields a nonzero direction only when a page step is complete, and only then is swiped
  // emitted.
  if (const int dir = wheel_.feed(e)) emit swiped(dir);
}

bool CalendarGridView::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::TouchBegin: {
      auto* te = static_cast<QTouchEvent*>(e);
      if (!te->points().isEmpty()) touchStart_ = touchLast_ = te->points().first().position();
      // Accepting TouchBegin is what makes Qt deliver the following updates and the end of the
      // sequence.
      e->accept();
      return true;
    }
    case QEvent::TouchUpdate: {
      auto* te = static_cast<QTouchEvent*>(e);
      if (!te->points().isEmpty()) touchLast_ = te->points().first().position();
      e->accept();
      return true;
    }
    case QEvent::TouchEnd: {
      auto* te = static_cast<QTouchEvent*>(e);
      if (!te->points().isEmpty()) touchLast_ = te->points().first().position();
      // A swipe needs at least 50 px of sideways travel, more than the vertical travel. A swipe to
      // the right, such as d = (80, 10), goes to the previous page (-1), and d = (−80, 20) goes to
      // the next page (+1).
      const QPointF d = touchLast_ - touchStart_;
      if (std::abs(d.x()) >= kSwipeDistance && std::abs(d.x()) > std::abs(d.y())) {
        emit swiped(d.x() > 0 ? -1 : +1);
      } else if (d.manhattanLength() < 10) {
        const QDate day = dayAt(touchLast_);
        if (day.isValid() && CalendarMath::inRange(day)) emit dayTapped(day);
      }
      e->accept();
      return true;
    }
    default:
      return QWidget::event(e);
  }
}
