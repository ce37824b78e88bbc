#pragma once

#include "ui/kit/sideways_wheel_gesture.h"

#include <QDate>
#include <QElapsedTimer>
#include <QWidget>
#include <optional>

#include "ui/date_strip/calendar_math.h"
#include "ui/kit/app_theme.h"

// The painted week or month grid of the date strip: a weekday row and rows of day cells,
// with the selection bubble drawn over the selected cell. It knows nothing of the main
// window; it reports taps on enabled days and horizontal swipes.
class CalendarGridView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWeekdayRowHeight = 16;
  static constexpr int kDayRowHeight = 52;

  struct Bubble {
    bool present = false;  // a size was measured and the selected day is in the focused month
    QSizeF size;
    qreal opacity = 0.0;   // the animated opacity now
  };

  explicit CalendarGridView(QWidget* parent = nullptr);

  void setState(CalendarFormat format, QDate focusedDay, QDate selectedDay, QDate today);
  void setBubble(const Bubble& bubble);

  CalendarFormat format() const { return format_; }
  QDate focusedDay() const { return focused_; }

  // The laid-out box of a day's cell (with its margin), or nothing when the day has no cell
  // on the current page or the grid has no size yet.
  std::optional<QRectF> cellRect(QDate day) const;
  // The day under a point, or an invalid date.
  QDate dayAt(const QPointF& pos) const;
  // Where the bubble is drawn now, or nothing when it is not shown.
  std::optional<QRectF> bubbleRect() const;

  // The colour a day's digit is drawn in (transparent when the bubble shows it).
  QColor digitColor(QDate day) const;
  // Whether a day's cell gets the today tint.
  bool isTinted(QDate day) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void dayTapped(QDate day);
  void swiped(int direction);  // -1 previous page, +1 next page

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool event(QEvent*) override;

 private:
  QMarginsF cellMargins() const;
  QPainterPath cellShape(const QRectF& box) const;
  bool selectedInFocusedMonth() const;
  int rowCount() const;

  CalendarFormat format_ = CalendarFormat::week;
  QDate focused_;
  QDate selected_;
  QDate today_;
  Bubble bubble_;
  QDate pressedDay_;
  SidewaysWheelGesture wheel_{true};  // never scrolls vertically: an ordinary wheel pages too
  QPointF touchStart_;
  QPointF touchLast_;
};
