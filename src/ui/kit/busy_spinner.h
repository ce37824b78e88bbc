#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small turning arc that says "working" (the progress circle of the viewers and link cards).
class BusySpinner : public QWidget {
  Q_OBJECT
 public:
  explicit BusySpinner(int diameter, qreal stroke, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QSize sizeHint() const override { return QSize(diameter_, diameter_); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int diameter_;
  qreal stroke_;
  QColor color_;
  int angle_ = 0;
  QTimer timer_;
};
