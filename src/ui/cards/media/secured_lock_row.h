#pragma once

#include <QWidget>

// The veiled form of an audio clip or a file inside its frame: a 36 x 36 circle in the
// on-surface colour at 50 % with a lock in the surface colour, 12 px, and "Secured content".
class SecuredLockRow : public QWidget {
  Q_OBJECT
 public:
  explicit SecuredLockRow(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
};
