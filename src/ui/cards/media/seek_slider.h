#pragma once

#include <QColor>
#include <QWidget>

// The audio row's position slider: a 4 px track, a thumb of radius 6 and, while pressed or
// hovered, a halo of radius 12. A press or a drag moves the thumb to the pointer and reports
// the new value in `moved` (whole milliseconds). Values beyond the maximum draw at the end.
class SeekSlider : public QWidget {
  Q_OBJECT
 public:
  explicit SeekSlider(QWidget* parent = nullptr);

  qint64 value() const { return value_; }
  qint64 maximum() const { return maximum_; }
  void setValue(qint64 value);
  void setMaximum(qint64 maximum);

  // Colours for a dark page (the viewers draw it white on black); unset, the theme's.
  void setColors(const QColor& active, const QColor& inactive);

  // The value under x (widget coordinates), within 0..maximum.
  qint64 valueAt(qreal x) const;

  QSize sizeHint() const override { return {160, 40}; }
  QSize minimumSizeHint() const override { return {48, 40}; }

  static constexpr qreal kTrackHeight = 4;
  static constexpr qreal kThumbRadius = 6;
  static constexpr qreal kHaloRadius = 12;

 signals:
  void moved(qint64 value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  qreal trackLeft() const { return kHaloRadius; }
  qreal trackRight() const { return width() - kHaloRadius; }

  QColor active_;
  QColor inactive_;
  qint64 value_ = 0;
  qint64 maximum_ = 1;
  bool pressed_ = false;
  bool hovered_ = false;
};
