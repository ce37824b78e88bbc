#pragma once

#include "ui/viewers/pointer_events.h"

#include <QEasingCurve>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui/viewers/swipe_dismiss_motion.h"
#include "ui/viewers/zoom_pan.h"

class QLabel;
class QToolButton;
class QVariantAnimation;

// The image viewer over `imagePaths`, opened at `initialIndex`: one image at a time on black,
// paged left and right, zoomed and panned (wheel, pinch, drag), swiped up to close, and the
// current image saved to Downloads from its menu. Without `onClose` it is a pushed page and
// closing pops it; in the side panel closing calls `onClose`.
// An empty list shows an empty black viewer that can still be closed; a start index outside
// the list is brought inside it.
class ImageViewerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ImageViewerScreen(QStringList imagePaths, int initialIndex = 0, std::function<void()> onClose = {},
                             QWidget* parent = nullptr);
  ~ImageViewerScreen() override;

  const QStringList& imagePaths() const { return imagePaths_; }
  int initialIndex() const { return initialIndex_; }
  bool hasOnClose() const { return static_cast<bool>(onClose_); }
  void closeViewer();

  int currentIndex() const { return currentIndex_; }
  void goToPage(int index);
  QString counterText() const;  // empty when fewer than two images
  double dragOffset() const { return motion_->offset(); }
  double backgroundOpacity() const { return motion_->backgroundOpacity(); }
  const SwipeDismissTracker& swipe() const { return motion_->tracker(); }
  ZoomPan& zoom() { return zoom_; }
  QVariantAnimation* dismissAnimation() const { return motion_->animation(); }
  // Whether page i's image could not be read (known once it was loaded).
  bool isBroken(int index) const { return broken_.contains(index); }
  bool isLoaded(int index) const { return images_.contains(index) || broken_.contains(index); }

  void downloadCurrentImage();

  static constexpr int kAnimationMs = 200;
  static constexpr int kMousePointer = PointerEvents::kMouse;

 signals:
  void imageLoaded(int index);

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void pointerPressed(int id, QPointF pos);
  void pointerMoved(int id, QPointF pos);
  void pointerReleased(int id, QPointF pos);
  void pointerCancelled(int id);
  void pinch(QPointF a0, QPointF b0, QPointF a1, QPointF b1);
  void placeControls();
  void loadAround(int index);
  void load(int index);
  QRectF pageRect() const;

  QStringList imagePaths_;
  int initialIndex_ = 0;
  std::function<void()> onClose_;
  int currentIndex_ = 0;

  SwipeDismissMotion* motion_ = nullptr;
  ZoomPan zoom_;

  // Paging and panning follow the first pointer that went down.
  std::optional<int> primary_;
  QPointF primaryLast_;
  QPointF primaryStart_;
  bool paging_ = false;
  double pageDrag_ = 0;

  QHash<int, QImage> images_;
  QSet<int> broken_;
  QSet<int> loading_;

  QToolButton* closeButton_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QLabel* counter_ = nullptr;
};
