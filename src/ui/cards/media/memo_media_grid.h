#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

class MemoCardState;

// What the image and video sections of a memo card share: one item fills the content width at the
// height it asks for (heightForWidth); two or more are placed at one fixed size in a wrapping row
// with 4 px gaps. No items: hidden, no space taken. Subclasses make the items and follow the card's
// revealed things through `refreshVeils`.
class MemoMediaGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSpacing = 4;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  MemoMediaGrid(MemoCardState* card, QWidget* parent);

  // The items, in order, and their size when there are two or more.
  void setItems(const QList<QWidget*>& items, QSize multiSize);
  void placeItems();
  virtual void refreshVeils() = 0;
  void resizeEvent(QResizeEvent* event) override;

  MemoCardState* card_;

 private:
  QList<QWidget*> items_;
  QSize multiSize_;
};
