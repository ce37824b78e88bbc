/*
 * Draws one card image from pixels CardImageLoader decodes at the tile's size, and turns presses
 * into taps and long presses. requestPicture stamps each load with a generation so only the newest
 * answer lands, and drops plain answers while veiled. paintEvent then picks the broken
 * placeholder, the neutral box or the clipped picture, and adds the lock badge when veiled. A
 * fixed-size tile loads once at construction; a single image loads as its width grows and reports
 * its proportions through heightForWidth.
 */
#include "ui/cards/media/media_image_tile.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "core/media/card_image_loader.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"

namespace {
constexpr int kBadge = 40, kBadgeIcon = 20;
constexpr qreal kBlurSigma = 8;
// Manhattan distance in pixels past which a press counts as a drag.
constexpr int kTapSlop = 8;
}  // namespace

MediaImageTile::MediaImageTile(std::optional<QString> absolutePath, QSize fixedSize, bool veiled, QWidget* parent)
    : QWidget(parent), path_(std::move(absolutePath)), fixedSize_(fixedSize), veiled_(veiled) {
  // A fixed size pins the widget; otherwise it stretches across and takes its height from
  // heightForWidth.
  if (!fixedSize_.isEmpty()) setFixedSize(fixedSize_);
  else {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // No path: broken from the start, so requestPicture never loads and the icon box is drawn.
  if (!path_) broken_ = true;
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kLongPressMs);
  // Runs only while the press is still a tap; setting longPressFired_ makes the following release
  // skip onTap.
  connect(longPress_, &QTimer::timeout, this, [this] {
    if (!pressed_) return;
    longPressFired_ = true;
    if (onLongPress) onLongPress(pressGlobal_);
  });
  // A single image waits for its first resize, when it has a width to decode at.
  if (!fixedSize_.isEmpty()) requestPicture();
}

void MediaImageTile::setVeiled(bool veiled) {
  if (veiled == veiled_) return;
  veiled_ = veiled;
  // Drop plain pixels before anything can paint them veiled.
  if (veiled_ && !imageBlurred_) image_ = QImage();
  requestPicture();
  update();
}

int MediaImageTile::heightForWidth(int width) const {
  if (!fixedSize_.isEmpty()) return fixedSize_.height();
  // Broken, or before the first decode has reported a source size, the placeholder height is used.
  if (broken_ || !sourceSize_.isValid() || sourceSize_.width() <= 0) return kSinglePlaceholderHeight;
  // Example: a 400 x 300 source laid out 200 wide gives 150; never less than 1.
  return std::max(1, qRound(width * double(sourceSize_.height()) / sourceSize_.width()));
}

QSize MediaImageTile::sizeHint() const {
  if (!fixedSize_.isEmpty()) return fixedSize_;
  // At least 200 wide before the layout has given a real width.
  const int w = std::max(width(), 200);
  return {w, heightForWidth(w)};
}

void MediaImageTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fixedSize_.isEmpty()) {
    // Decode again only when the width grew past what was decoded (smaller draws scale down).
    if (width() > 0 && width() > requestedWidth_) requestPicture();
  }
}

void MediaImageTile::requestPicture() {
  if (!path_ || broken_) return;
  const int w = fixedSize_.isEmpty() ? width() : fixedSize_.width();
  if (w <= 0) return;
  const qreal dpr = devicePixelRatioF();
  CardImageLoader::Request request;
  request.path = *path_;
  // The box is in device pixels: a 300-wide single image at ratio 2 asks for 600 x 0; a fixed tile
  // asks for both sides scaled.
  request.box = fixedSize_.isEmpty() ? QSize(qRound(w * dpr), 0) : QSize(qRound(fixedSize_.width() * dpr), qRound(fixedSize_.height() * dpr));
  request.blurred = veiled_;
  request.blurSigma = kBlurSigma;
  request.devicePixelRatio = dpr;
  // Kept in logical pixels to match width() in resizeEvent.
  requestedWidth_ = w;
  // A request answering after a newer one was made sees a different generation and is ignored.
  const quint64 generation = ++generation_;
  CardImageLoader::load(request).then(this, [this, generation, blurred = request.blurred](CardImageLoader::Result r) {
    if (generation != generation_) return;
    // A plain result never lands on a tile that is veiled by now.
    if (veiled_ && !blurred) return;
    if (r.image.isNull()) {
      // A null result marks the tile broken for good: requestPicture returns early from then on,
      // so no resize or veil change retries it.
      broken_ = true;
      image_ = QImage();
      imageBlurred_ = false;
    } else {
      // Only a single image's layout depends on the proportions, so only it asks for
      // updateGeometry.
      const bool proportionsChanged = fixedSize_.isEmpty() && r.sourceSize != sourceSize_;
      sourceSize_ = r.sourceSize;
      image_ = r.image;
      imageBlurred_ = blurred;
      if (proportionsChanged) updateGeometry();
    }
    update();
    emit pictureChanged();
  });
}

void MediaImageTile::paintPlaceholder(QPainter& p, const QRectF& r, bool brokenIcon) {
  const bool dark = AppTheme::current().dark;
  QPainterPath clip;
  clip.addRoundedRect(r, kCornerRadius, kCornerRadius);
  p.fillPath(clip, dark ? QColor(0x42, 0x42, 0x42) : QColor(0xE0, 0xE0, 0xE0));
  if (brokenIcon) {
    // 48 for a single image, 32 for a fixed-size tile.
    const int icon = fixedSize_.isEmpty() ? 48 : 32;
    Icons::paint(p, Icons::Name::brokenImage,
                      QRectF(r.center().x() - icon / 2.0, r.center().y() - icon / 2.0, icon, icon), QColor(0x9E, 0x9E, 0x9E));
  }
}

void MediaImageTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r = rect();
  // What may be drawn: decoded pixels, and when veiled only blurred ones.
  const bool drawable = !image_.isNull() && (!veiled_ || imageBlurred_);
  if (broken_) {
    paintPlaceholder(p, r, true);
  } else if (!drawable) {
    paintPlaceholder(p, r, false);
  } else {
    QPainterPath clip;
    clip.addRoundedRect(r, kCornerRadius, kCornerRadius);
    p.setClipPath(clip);
    // The image is stretched to the whole rect; the clip rounds its corners.
    p.drawImage(r, image_);
    p.setClipping(false);
  }
  // The badge goes over the placeholder and the blurred picture alike, so a veiled tile shows the
  // lock even before pixels exist.
  if (veiled_) {
    const QRectF badge(r.center().x() - kBadge / 2.0, r.center().y() - kBadge / 2.0, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 128));
    p.drawEllipse(badge);
    Icons::paint(p, Icons::Name::lock,
                      QRectF(badge.center().x() - kBadgeIcon / 2.0, badge.center().y() - kBadgeIcon / 2.0, kBadgeIcon, kBadgeIcon),
                      Qt::white);
  }
}

void MediaImageTile::mousePressEvent(QMouseEvent* event) {
  // Other buttons go to the base class and start no tap or long press.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  longPressFired_ = false;
  pressGlobal_ = event->globalPosition().toPoint();
  longPress_->start();
  event->accept();
}

void MediaImageTile::mouseMoveEvent(QMouseEvent* event) {
  // Moving too far cancels both the tap and the pending long press.
  if (pressed_ && (event->globalPosition().toPoint() - pressGlobal_).manhattanLength() > kTapSlop) {
    pressed_ = false;  // a drag, not a tap
    longPress_->stop();
  }
  QWidget::mouseMoveEvent(event);
}

void MediaImageTile::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // A tap needs a press that neither drifted nor fired a long press, and a release inside the
  // tile.
  const bool wasTap = pressed_ && !longPressFired_;
  pressed_ = false;
  longPress_->stop();
  if (wasTap && rect().contains(event->position().toPoint()) && onTap) onTap();
}
