#pragma once

#include <QElapsedTimer>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/event_dialog/wheel_model.h"

// One endless drum wheel (the view of a WheelModel): vertical drags anywhere on it with a
// fling, the mouse wheel, labels of two digits; the selected row bold at 18 px, the others
// 14 px fading with their distance. Frames run only while the wheel moves.
class DragWheel : public QWidget {
  Q_OBJECT
 public:
  DragWheel(int itemCount, int value, QWidget* parent = nullptr);

  WheelModel& model() { return *model_; }
  // A value from outside (the wheel animates to it without reporting).
  void setValue(int value);

 signals:
  void valueChanged(int value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void keepTicking();

  QElapsedTimer clock_;
  std::unique_ptr<WheelModel> model_;
  QTimer frames_;
  bool dragging_ = false;
  double lastY_ = 0;
  // Recent pointer samples (ms, y) for the release velocity.
  QList<QPair<qint64, double>> samples_;
};

// The hour and minute picker of the new-event dialog: a 120 px box with rounded corners and a
// thin border, the centre band, the hour wheel, ":" and the minute wheel, and fades at the top
// and bottom that take no input.
class WheelTimePicker : public QWidget {
  Q_OBJECT
 public:
  explicit WheelTimePicker(QTime time, QWidget* parent = nullptr);

  QTime time() const { return QTime(hour_, minute_); }
  // The parent's value: the wheels move to it (without reporting back).
  void setTime(QTime time);
  DragWheel* hourWheel() const { return hours_; }
  DragWheel* minuteWheel() const { return minutes_; }

 signals:
  void timeChanged(QTime time);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  int hour_;
  int minute_;
  DragWheel* hours_;
  DragWheel* minutes_;
  QWidget* fades_;
};
