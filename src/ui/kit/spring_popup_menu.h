#pragma once

#include <QIcon>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// One entry of a spring popup menu; `onTap` runs after the menu started closing.
struct PopupAction {
  QIcon icon;
  QString label;
  std::function<void()> onTap;
};

// A small menu that springs open at a point, over a dimmed window (black at alpha 0x42, labelled
// "Dismiss"); a tap outside the menu closes it without an action. Opening and closing take 400 ms,
// the panel scaling with SpringCurve about its top centre and the items following one after
// another. It covers its parent (the window) as an overlay; the window behind stays visible.
class SpringPopupMenu : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTransitionMs = 400;
  static constexpr int kEstimatedItemHeight = 44;
  static constexpr int kAssumedWidth = 180;

  // Opens over the window of `anchor` at `globalPos`.
  static SpringPopupMenu* open(QWidget* anchor, const QPoint& globalPos, QList<PopupAction> actions);

  // Top-left corner of the menu for a press at `press` in a window of `window` size with `count`
  // actions. Where a window is too small for the ranges, the menu keeps 8 px from the left/top.
  static QPointF placeMenu(const QPointF& press, const QSizeF& window, int count);

  // Closes without an action (reverse animation, then the overlay deletes itself).
  void dismiss();

  // The route's animation value (0 closed, 1 open). Tests set it to look at a moment.
  double progress() const { return progress_; }
  void setProgress(double a);
  bool isClosing() const { return closing_; }

  const QList<PopupAction>& actions() const { return actions_; }
  // Where the panel and item k sit when fully open, in this widget's coordinates.
  QRectF panelRect() const;
  QRectF itemRect(int k) const;

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SpringPopupMenu(QWidget* window, const QPointF& press, QList<PopupAction> actions);
  void layoutMenu();
  int itemAt(const QPointF& pos) const;
  void runTo(double target);
  void finishClose();

  QPointF press_;
  QList<PopupAction> actions_;
  QPointF topLeft_;
  double itemHeight_ = 40;
  double panelWidth_ = kAssumedWidth;
  double progress_ = 0;
  bool closing_ = false;
  int hovered_ = -1;
  int pressed_ = -1;
  QVariantAnimation* animation_ = nullptr;
};
