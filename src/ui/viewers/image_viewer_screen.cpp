/*
 * Shows a list of stored images one page at a time. The constructor builds the close, menu and
 * counter controls and then calls goToPage, which clamps the index, resets zoom and paging, and
 * decodes the current page and its two neighbours off the UI thread. event() sorts input into
 * pinch, wheel and gesture zoom, and into pointer press, move, release and cancel. The first
 * pointer down pans a zoomed page or drags sideways between pages, while every pointer is also fed
 * to the swipe motion that moves the page vertically and closes the viewer. paintEvent draws up to
 * three pages side by side from the decoded cache.
 */
#include "ui/viewers/image_viewer_screen.h"

#include "ui/viewers/pointer_events.h"

#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QTouchEvent>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtConcurrent>
#include <cmath>

#include "core/store/path_service.h"
#include "ui/kit/icons/icons.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/player_message.h"
#include "ui/kit/navigator.h"

namespace {

// Horizontal travel in pixels that the first pointer must exceed, and that must also exceed its
// vertical travel, before a drag becomes paging.
constexpr int kPageSlop = 18;
// Decoded pages are kept at most this large on their longer side (zoom stays sharp at 2.5x of
// a large window, and a 12-megapixel photo does not take 48 MB per page).
constexpr int kMaxDecodedSide = 4096;
// Fill for a page whose image could not be read.
const QColor kGrey(0x9E, 0x9E, 0x9E);


// Returns the largest rect with the image's aspect ratio that fits in the box, centred. A 200x100
// image in a 400x400 box scales by min(2, 4) = 2 to 400x200 at (0, 100). An empty size returns the
// box unchanged.
QRectF contain(const QSize& image, const QRectF& box) {
  if (image.isEmpty()) return box;
  const double s = std::min(box.width() / image.width(), box.height() / image.height());
  const QSizeF size(image.width() * s, image.height() * s);
  return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                size.height());
}

// Runs on a worker thread, and a null result means the file could not be read. The size comes from
// the header before decoding, so an 8000x6000 photo is decoded straight to 4096x3072 rather than
// at full size. setAutoTransform applies the file's orientation metadata.
QImage decode(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && std::max(size.width(), size.height()) > kMaxDecodedSide) {
    reader.setScaledSize(size.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio));
  }
  return reader.read();
}

}  // namespace

ImageViewerScreen::ImageViewerScreen(QStringList imagePaths, int initialIndex, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), imagePaths_(std::move(imagePaths)), initialIndex_(initialIndex), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("imageViewer"));
  // Needed for the QTouchEvent handling in event(), including the two-finger pinch.
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Strong focus lets the arrow keys reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  // An index outside the list would show nothing and page nowhere: bring it inside.
  currentIndex_ = imagePaths_.isEmpty() ? 0 : std::clamp(initialIndex_, 0, int(imagePaths_.size()) - 1);

  // One callback re-places the controls and repaints; the other closes the viewer.
  motion_ = new SwipeDismissMotion(
      this,
      [this] {
        placeControls();
        update();
      },
      [this] { closeViewer(); });

  closeButton_ = new QToolButton(this);
  closeButton_->setObjectName(QStringLiteral("close"));
  closeButton_->setAutoRaise(true);
  closeButton_->setIcon(Icons::icon(Icons::Name::close, Qt::white));
  closeButton_->setIconSize(QSize(24, 24));
  closeButton_->setFixedSize(40, 40);
  connect(closeButton_, &QToolButton::clicked, this, &ImageViewerScreen::closeViewer);

  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("more"));
  menuButton_->setAutoRaise(true);
  menuButton_->setIcon(Icons::icon(Icons::Name::moreVert, Qt::white));
  menuButton_->setIconSize(QSize(24, 24));
  menuButton_->setFixedSize(40, 40);
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  // Hides the drop-down arrow that InstantPopup adds, so the button shows only its icon.
  menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  auto* menu = new QMenu(menuButton_);
  menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
  QAction* download = menu->addAction(Icons::icon(Icons::Name::download, palette().text().color()),
                                      QStringLiteral("다운로드"));
  download->setObjectName(QStringLiteral("download"));
  download->setData(QStringLiteral("download"));
  connect(download, &QAction::triggered, this, &ImageViewerScreen::downloadCurrentImage);
  menuButton_->setMenu(menu);

  counter_ = new QLabel(this);
  counter_->setObjectName(QStringLiteral("counter"));
  counter_->setTextFormat(Qt::PlainText);
  counter_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont f = counter_->font();
  f.setPixelSize(14);
  counter_->setFont(f);
  QPalette pal = counter_->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  counter_->setPalette(pal);

  // Must come after counter_ exists, since goToPage writes its text and visibility.
  goToPage(currentIndex_);
}

ImageViewerScreen::~ImageViewerScreen() = default;

// A set onClose_ takes precedence over the navigator; with neither, nothing happens.
void ImageViewerScreen::closeViewer() {
  if (onClose_) {
    onClose_();
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}

// Index 2 of 5 images reads "3 / 5".
QString ImageViewerScreen::counterText() const {
  if (imagePaths_.size() < 2) return {};
  return QStringLiteral("%1 / %2").arg(currentIndex_ + 1).arg(imagePaths_.size());
}

void ImageViewerScreen::goToPage(int index) {
  // With an empty list the index is stored as given, and loadAround then loads nothing.
  if (!imagePaths_.isEmpty()) index = std::clamp(index, 0, int(imagePaths_.size()) - 1);
  currentIndex_ = index;
  zoom_.reset();  // each page starts unzoomed
  pageDrag_ = 0;
  counter_->setText(counterText());
  counter_->setVisible(imagePaths_.size() >= 2);
  placeControls();
  loadAround(index);
  update();
}

void ImageViewerScreen::loadAround(int index) {
  // Loads the current page first, then the next, then the previous, so the visible page starts
  // decoding first.
  for (int i : {index, index + 1, index - 1}) load(i);
  // Far pages are dropped again; only the neighbours stay decoded.
  for (auto it = images_.begin(); it != images_.end();) {
    // For index 5 this keeps 4, 5 and 6. Only decoded images are dropped; broken and in-flight
    // marks stay.
    if (std::abs(it.key() - index) > 1) {
      it = images_.erase(it);
    } else {
      ++it;
    }
  }
}

void ImageViewerScreen::load(int index) {
  // Skips out-of-range pages, pages already decoded or marked broken, and pages already being
  // decoded, so repeated goToPage calls start at most one decode per page.
  if (index < 0 || index >= imagePaths_.size() || isLoaded(index) || loading_.contains(index)) return;
  QString absolute;
  try {
    // A path that cannot be resolved marks the page broken at once and emits imageLoaded
    // synchronously, with no decode started.
    absolute = PathService::resolveMedia(MediaKind::image, imagePaths_[index]);
  } catch (const std::exception&) {
    broken_.insert(index);
    emit imageLoaded(index);
    return;
  }
  loading_.insert(index);
  // The continuation runs in this object's thread. The QPointer turns it into a no-op if the
  // viewer was destroyed while decoding.
  QPointer<ImageViewerScreen> self(this);
  QtConcurrent::run([absolute] { return decode(absolute); }).then(this, [self, index](QImage image) {
    if (!self) return;
    self->loading_.remove(index);
    // A decoded image for a page now more than one away from the current one is discarded, but a
    // failed decode is still recorded as broken.
    if (std::abs(index - self->currentIndex_) > 1 && !image.isNull()) return;  // paged away meanwhile
    if (image.isNull()) {
      self->broken_.insert(index);
    } else {
      self->images_.insert(index, std::move(image));
    }
    self->update();
    emit self->imageLoaded(index);
  });
}

void ImageViewerScreen::downloadCurrentImage() {
  if (currentIndex_ < 0 || currentIndex_ >= imagePaths_.size()) return;
  QString source;
  try {
    // A resolve failure shows the image viewer's failure text with the exception's message.
    // Otherwise the name dialog and the copy are left to MediaDownload, with "img" as the kind.
    source = PathService::resolveMedia(MediaKind::image, imagePaths_[currentIndex_]);
  } catch (const std::exception& e) {
    PlayerMessage::show(this, MediaDownload::failureText(MediaDownload::Messages::imageViewer,
                                                      QString::fromUtf8(e.what())));
    return;
  }
  MediaDownload::saveAskingName(this, QStringLiteral("img"), source, MediaDownload::Messages::imageViewer);
}

// The page slides down by the swipe tracker's drag offset.
QRectF ImageViewerScreen::pageRect() const { return QRectF(0, motion_->tracker().dragOffset(), width(), height()); }

void ImageViewerScreen::placeControls() {
  // The controls follow the swipe offset so they move with the page. The counter is centred 16 px
  // above the bottom edge.
  const int shift = qRound(motion_->tracker().dragOffset());
  closeButton_->move(8, 8 + shift);
  menuButton_->move(width() - 8 - menuButton_->width(), 8 + shift);
  counter_->adjustSize();
  counter_->move((width() - counter_->width()) / 2, height() - 16 - counter_->height() + shift);
}

void ImageViewerScreen::resizeEvent(QResizeEvent*) {
  // Keeps the zoom viewport at the widget's size, so zoom and pan work on the current area.
  zoom_.setViewport(size());
  placeControls();
}

void ImageViewerScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The background alpha follows the swipe motion's opacity.
  p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * backgroundOpacity())));
  if (imagePaths_.isEmpty()) return;
  const QRectF page = pageRect();
  for (int i = currentIndex_ - 1; i <= currentIndex_ + 1; ++i) {
    if (i < 0 || i >= imagePaths_.size()) continue;
    // Each neighbour sits one width away, shifted by the paging drag. With width 400 and pageDrag_
    // of -100, the current page is at -100, the next at 300, and the previous at -500 is skipped.
    const double dx = (i - currentIndex_) * width() + pageDrag_;
    if (std::abs(dx) >= width()) continue;
    p.save();
    p.setClipRect(page.translated(dx, 0));
    p.translate(dx, page.top());
    // Only the current page gets zoom and pan; neighbours are drawn unzoomed.
    if (i == currentIndex_) p.setTransform(zoom_.transform(), true);
    const QRectF box(0, 0, width(), height());
    if (broken_.contains(i)) {
      p.fillRect(box, kGrey);
      Icons::paint(p, Icons::Name::brokenImage, QRectF(box.center().x() - 32, box.center().y() - 32, 64, 64),
                   Qt::white);
    } else if (images_.contains(i)) {
      // A page that is neither broken nor decoded yet leaves only the background.
      const QImage& image = images_[i];
      p.drawImage(contain(image.size(), box), image);
    }
    p.restore();
  }
}

void ImageViewerScreen::keyPressEvent(QKeyEvent* e) {
  // The arrow keys stop at the ends of the list; other keys go to the base class.
  if (e->key() == Qt::Key_Left && currentIndex_ > 0) {
    goToPage(currentIndex_ - 1);
  } else if (e->key() == Qt::Key_Right && currentIndex_ + 1 < imagePaths_.size()) {
    goToPage(currentIndex_ + 1);
  } else {
    QWidget::keyPressEvent(e);
  }
}

bool ImageViewerScreen::event(QEvent* e) {
  if (e->type() == QEvent::TouchUpdate) {
    const auto& points = static_cast<QTouchEvent*>(e)->points();
    // A pinch needs exactly two points, both moved. The event still goes on to pointer routing
    // below.
    if (points.size() == 2 && points[0].state() == QEventPoint::Updated &&
        points[1].state() == QEventPoint::Updated) {
      pinch(points[0].lastPosition(), points[1].lastPosition(), points[0].position(), points[1].position());
    }
  }
  if (PointerEvents::route(e, true, this, &ImageViewerScreen::pointerPressed, &ImageViewerScreen::pointerMoved,
                            &ImageViewerScreen::pointerReleased)) {
    return true;
  }
  switch (e->type()) {
    case QEvent::TouchCancel:
      // The system took the touch: whatever was followed ends as if let go.
      if (motion_->tracker().trackedPointer()) pointerCancelled(*motion_->tracker().trackedPointer());
      if (primary_) pointerCancelled(*primary_);
      return true;
    // Losing the mouse grab, the window or visibility ends only a mouse-driven drag; touch
    // pointers are left to TouchCancel.
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      if (motion_->tracker().trackedPointer() && *motion_->tracker().trackedPointer() == kMousePointer) pointerCancelled(kMousePointer);
      if (primary_ && *primary_ == kMousePointer) pointerCancelled(kMousePointer);
      break;
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(e);
      // Wheel events are consumed but ignored while the swipe is dismissing.
      if (motion_->tracker().dismissing()) return true;
      zoom_.zoomBy(ZoomPan::wheelFactor(we->angleDelta().y()), we->position());
      update();
      return true;
    }
    case QEvent::NativeGesture: {
      auto* ge = static_cast<QNativeGestureEvent*>(e);
      if (ge->gestureType() == Qt::ZoomNativeGesture && !motion_->tracker().dismissing()) {
        // The gesture's value is a relative change, so 0.1 zooms by 1.1.
        zoom_.zoomBy(1.0 + ge->value(), ge->position());
        update();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QWidget::event(e);
}

void ImageViewerScreen::pointerPressed(int id, QPointF pos) {
  // Every pointer reaches the swipe motion. Only the first one down, while not dismissing, becomes
  // primary and resets paging.
  motion_->press(id, pos.y());
  if (motion_->tracker().dismissing() || primary_) return;
  primary_ = id;
  primaryStart_ = primaryLast_ = pos;
  paging_ = false;
  pageDrag_ = 0;
}

void ImageViewerScreen::pointerMoved(int id, QPointF pos) {
  motion_->move(id, pos.y(), SwipeDismissTracker::maxScale(zoom_.transform()));
  if (motion_->tracker().dismissing() || !primary_ || *primary_ != id) return;
  const QPointF delta = pos - primaryLast_;
  primaryLast_ = pos;
  // A zoomed page pans by the primary pointer's step instead of paging.
  if (zoom_.scale() > 1.0) {
    zoom_.panBy(delta);
    update();
    return;
  }
  // While the swipe tracker is dragging vertically, no paging starts.
  if (motion_->tracker().dragging()) return;
  const QPointF total = pos - primaryStart_;
  // Paging begins once horizontal travel passes kPageSlop and exceeds vertical travel. A travel of
  // (20, 5) starts paging; (20, 30) does not.
  if (!paging_ && std::abs(total.x()) > kPageSlop && std::abs(total.x()) > std::abs(total.y())) paging_ = true;
  if (paging_) {
    double drag = total.x();
    // On the first page the drag cannot go right, and on the last it cannot go left, so no missing
    // neighbour is pulled in.
    if (currentIndex_ == 0) drag = std::min(drag, 0.0);
    if (currentIndex_ + 1 >= imagePaths_.size()) drag = std::max(drag, 0.0);
    pageDrag_ = drag;
    update();
  }
}

void ImageViewerScreen::pointerReleased(int id, QPointF) {
  motion_->release(id);
  if (!primary_ || *primary_ != id) return;
  primary_.reset();
  if (!paging_) return;
  paging_ = false;
  const double drag = pageDrag_;
  pageDrag_ = 0;
  // A drag of more than a quarter of the width turns the page. With width 400, a drag of -150 goes
  // to the next page and 80 snaps back.
  if (drag < -width() / 4.0) {
    goToPage(currentIndex_ + 1);
  } else if (drag > width() / 4.0) {
    goToPage(currentIndex_ - 1);
  } else {
    update();
  }
}

void ImageViewerScreen::pointerCancelled(int id) {
  motion_->cancel(id);
  // Paging state is cleared only when the cancelled pointer is the primary one.
  if (primary_ && *primary_ == id) {
    primary_.reset();
    paging_ = false;
    pageDrag_ = 0;
    update();
  }
}

void ImageViewerScreen::pinch(QPointF a0, QPointF b0, QPointF a1, QPointF b1) {
  if (motion_->tracker().dismissing()) return;
  // The zoom factor is the ratio of finger distances, anchored at the new midpoint; going from 100
  // to 120 px gives 1.2. A start distance under 1 px is skipped to avoid dividing by nearly zero.
  const double before = std::hypot(b0.x() - a0.x(), b0.y() - a0.y());
  const double after = std::hypot(b1.x() - a1.x(), b1.y() - a1.y());
  if (before < 1) return;
  zoom_.zoomBy(after / before, (a1 + b1) / 2);
  update();
}

