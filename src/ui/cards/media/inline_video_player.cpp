/*
 * Shows a memo card's video inline in one of three forms chosen by form(): veiled, a thumbnail
 * with a play badge, or the live player. The constructor has the thumbnail and its blurred copy
 * made on the thread pool, and thumbnailArrived stores them; the player is created only on the
 * first tap, by initializeVideo, which opens it asynchronously and then starts playback. Frames
 * arrive through sink_ into frame_ and are painted with a fullscreen button. releaseController
 * tears the player down and resets the state flags, and runs before any new controller is built.
 * single_ picks between a width-filling view sized from the picture's aspect ratio and a fixed
 * tile.
 */
#include "ui/cards/media/inline_video_player.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>

#include "core/media/media_service.h"
#include "core/store/path_service.h"
#include "core/base/futures.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/long_press_filter.h"
#include "ui/kit/icons/icons.h"
#include "core/media/gaussian_blur.h"
#include "ui/viewers/media_player.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/video_player_screen.h"

namespace {

// Corner radius of the clip used for every form.
constexpr qreal kRadius = 8;
// Blur strength shared by the pooled thumbnail blur and the blur of the placeholder in
// veiledPicture.
constexpr qreal kVeilSigma = 8;
const QColor kGrey(0x9E, 0x9E, 0x9E);

// Scales the picture uniformly and centres it: cover takes the larger scale and may overflow the
// box, otherwise the smaller one fits inside. Example: 200x100 into 100x100 gives sx 0.5, sy 1;
// cover makes 200x100 at x −50, fit makes 100x50 at y 25. An empty picture returns the box.
QRectF fitted(const QSize& picture, const QRectF& box, bool cover) {
  if (picture.isEmpty()) return box;
  const qreal sx = box.width() / picture.width();
  const qreal sy = box.height() / picture.height();
  const qreal s = cover ? std::max(sx, sy) : std::min(sx, sy);
  const QSizeF size(picture.width() * s, picture.height() * s);
  return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                size.height());
}

QRectF centred(const QRectF& box, qreal side) {
  return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

}  // namespace

InlineVideoPlayer::InlineVideoPlayer(QString videoPath, bool single, bool secured, bool revealed, QWidget* parent,
                                     DelayScheduler* scheduler)
    : QWidget(parent), videoPath_(std::move(videoPath)), single_(single), secured_(secured), revealed_(revealed) {
  setObjectName(QStringLiteral("inlineVideoPlayer"));
  if (single_) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  } else {
    // In a grid every tile has the same fixed size regardless of the video.
    setFixedSize(kRowWidth, kRowHeight);
  }
  press_ = new LongPressFilter(this, scheduler);
  press_->onTap = [this](QPoint local) { tapAt(local); };
  press_->onLongPress = [this](QPoint global) {
    if (onLongPressStart) onLongPressStart(global);
  };

  sink_ = new QVideoSink(this);
  // Frames are dropped until the player is initialized and while veiled, so the veiled form holds
  // no plain frame.
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    if (!isInitialized_ || isVeiled()) return;
    frame_ = frame.toImage();
    update();
  });

  // The thumbnail is decoded, and its blurred twin made, on the pool: the veiled form has its
  // blurred pixels before it ever draws the picture.
  QPointer<InlineVideoPlayer> self(this);
  // The first continuation runs on the pool; the second runs in this widget's context, and self
  // skips it if the widget has gone.
  MediaService::generateVideoThumbnail(videoPath_)
      .then(QtFuture::Launch::Async,
            [](std::optional<QString> path) {
              Thumbnail t;
              t.path = std::move(path);
              if (t.path) {
                // An unreadable file leaves both images null; thumbnailArrived turns that into the
                // broken-image state.
                t.plain = QImage(*t.path);
                if (!t.plain.isNull()) t.blurred = GaussianBlur::apply(t.plain, kVeilSigma);
              }
              return t;
            })
      .then(this, [self](Thumbnail t) {
        if (self) self->thumbnailArrived(std::move(t));
      });
}

InlineVideoPlayer::~InlineVideoPlayer() { releaseController(); }

void InlineVideoPlayer::thumbnailArrived(Thumbnail t) {
  thumbnailPath_ = std::move(t.path);
  thumbnail_ = std::move(t.plain);
  thumbnailBlurred_ = std::move(t.blurred);
  // Unreadable means a path came back but its image is null; no path at all leaves the camera
  // placeholder.
  thumbnailUnreadable_ = thumbnailPath_.has_value() && thumbnail_.isNull();
  // Emptied so the veiled picture is rebuilt from the new thumbnail.
  veilCache_ = QPixmap();
  updateGeometry();
  update();
}

void InlineVideoPlayer::setVeil(bool secured, bool revealed) {
  // An unchanged veil does nothing, not even a repaint.
  if (secured == secured_ && revealed == revealed_) return;
  secured_ = secured;
  revealed_ = revealed;
  if (isVeiled()) {
    // A video that becomes veiled stops, and nothing plain is kept for the veiled form.
    if (controller_ && isPlaying_) controller_->pause();
    isPlaying_ = false;
    frame_ = QImage();
  }
  update();
}

InlineVideoPlayer::Form InlineVideoPlayer::form() const {
  if (isVeiled()) return Form::veiled;
  // Stays a thumbnail until a controller exists and its open has succeeded.
  if (!isInitialized_ || !controller_) return Form::thumbnail;
  return Form::player;
}

// Example: width 400 with a 1920x1080 video gives 400 × 1080 / 1920 = 225. Without a video size it
// uses the thumbnail's ratio, then the placeholder height; never below 1.
int InlineVideoPlayer::heightForWidth(int width) const {
  if (!single_) return kRowHeight;
  if (form() == Form::player) {
    const QSize v = controller_->videoSize();
    if (!v.isEmpty()) return qMax(1, qRound(qreal(width) * v.height() / v.width()));
  }
  if (!thumbnail_.isNull()) return qMax(1, qRound(qreal(width) * thumbnail_.height() / thumbnail_.width()));
  return kPlaceholderHeight;
}

QSize InlineVideoPlayer::sizeHint() const {
  // A single video prefers 400 px wide with the height that width calls for.
  if (!single_) return {kRowWidth, kRowHeight};
  const int w = 400;
  return {w, heightForWidth(w)};
}

// A 32 px square 4 px in from the bottom-right corner; paintEvent and tapAt both use it, so the
// hit area matches the drawing.
QRect InlineVideoPlayer::fullscreenButtonRect() const { return QRect(width() - 4 - 32, height() - 4 - 32, 32, 32); }

void InlineVideoPlayer::tapAt(QPoint localPos) {
  switch (form()) {
    case Form::veiled:
      if (onSecuredTap) onSecuredTap();
      return;
    case Form::thumbnail:
      togglePlayPause();
      return;
    case Form::player:
      if (fullscreenButtonRect().contains(localPos)) {
        openFullscreen();
      } else {
        togglePlayPause();
      }
      return;
  }
}

void InlineVideoPlayer::togglePlayPause() {
  // The first tap loads and starts the video instead of toggling.
  if (!isInitialized_) {
    initializeVideo();
    return;
  }
  MediaPlayer* c = controller_.get();
  if (!c) return;
  if (c->isPlaying()) {
    c->pause();
    isPlaying_ = false;
    update();
    return;
  }
  // At the end when completed was seen or the position reached the duration; then the clip seeks
  // to 0 before playing.
  const bool atEnd = ended_ || (c->duration() > 0 && c->position() >= c->duration());
  auto start = [this, c] {
    // start may run after a pending seek; by then the controller may have been released or
    // replaced, and then it does nothing.
    if (controller_.get() != c) return;
    ended_ = false;
    c->play();
    isPlaying_ = true;
    update();
  };
  if (!atEnd) {
    start();
    return;
  }
  QFuture<void> seek = c->seek(0);
  // A seek already finished starts at once; otherwise start waits on it in this widget's context.
  if (seek.isFinished()) {
    start();
  } else {
    seek.then(this, start);
  }
}

void InlineVideoPlayer::initializeVideo() {
  // A second tap while the first load is under way would make a second decoder.
  if (initializing_) return;
  // Any earlier controller is dropped before a new one is made.
  releaseController();
  QString absolute;
  try {
    absolute = PathService::resolveMedia(MediaKind::video, videoPath_);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Video init failed (file missing?): ") + QString::fromUtf8(e.what());
    return;
  }
  initializing_ = true;
  controller_ = MediaPlayer::create(MediaPlayer::Kind::video);
  MediaPlayer* c = controller_.get();
  // The sink is attached before opening, so frames go to sink_.
  c->setVideoSink(sink_);
  Futures::whenFinished(c->open(absolute), this, [this, c](std::exception_ptr error) {
    if (controller_.get() != c) return;  // released meanwhile
    initializing_ = false;
    if (error) {
      qDebug().noquote() << QStringLiteral("Video init failed (file missing?): ") + Futures::describe(error);
      // The failed controller goes at once; the next tap starts over with a new one.
      releaseController();
      update();
      return;
    }
    // Listeners are connected only after a successful open.
    connect(c, &MediaPlayer::positionChanged, this, &InlineVideoPlayer::videoListener);
    connect(c, &MediaPlayer::durationChanged, this, &InlineVideoPlayer::videoListener);
    connect(c, &MediaPlayer::playingChanged, this, &InlineVideoPlayer::videoListener);
    connect(c, &MediaPlayer::videoSizeChanged, this, [this] {
      updateGeometry();
      videoListener();
    });
    connect(c, &MediaPlayer::completed, this, [this] {
      ended_ = true;
      videoListener();
    });
    // Setting this switches form() to the player.
    isInitialized_ = true;
    updateGeometry();
    update();
    ended_ = false;
    c->play();
    isPlaying_ = true;
    update();
  });
}

// Repaints on each player change and clears isPlaying_ once playback is at its end, so the play
// badge shows again.
void InlineVideoPlayer::videoListener() {
  MediaPlayer* c = controller_.get();
  if (!c) return;
  update();
  if (ended_ || (c->duration() > 0 && c->position() >= c->duration())) {
    isPlaying_ = false;
    update();
  }
}

// The inline player is paused first so it is not left playing behind the full view.
void InlineVideoPlayer::openFullscreen() {
  if (controller_) controller_->pause();
  isPlaying_ = false;
  update();
  if (onOpenMedia) {
    onOpenMedia(SidePanelContent::video(videoPath_));
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->push(new VideoPlayerScreen(videoPath_));
}

void InlineVideoPlayer::releaseController() {
  if (!controller_) return;
  // Disconnecting first keeps the listeners from running during teardown; detaching the sink stops
  // further frames.
  controller_->disconnect(this);
  controller_->setVideoSink(nullptr);
  controller_->pause();
  controller_.reset();
  isInitialized_ = false;
  initializing_ = false;
  isPlaying_ = false;
  frame_ = QImage();
}

void InlineVideoPlayer::paintPicture(QPainter& p, const QRect& r, bool veiled) const {
  const ThemeColors& t = AppTheme::current();
  // Order of choice: broken image, then the thumbnail, then the camera placeholder.
  if (thumbnailUnreadable_) {
    p.fillRect(r, kGrey);
    const int icon = single_ ? 48 : 32;
    Icons::paint(p, Icons::Name::brokenImage, centred(r, icon), t.onSurface);
    return;
  }
  if (!thumbnail_.isNull()) {
    // Tiles crop to fill (cover); a single video fits whole.
    p.drawImage(fitted(thumbnail_.size(), r, !single_), veiled ? thumbnailBlurred_ : thumbnail_);
    return;
  }
  const QColor fill = t.surfaceContainerHighest.isValid() ? t.surfaceContainerHighest : t.surface;
  const QColor iconColor = t.onSurfaceVariant.isValid() ? t.onSurfaceVariant : t.onSurface;
  p.fillRect(r, fill);
  Icons::paint(p, Icons::Name::videocam, centred(r, 40), iconColor);
}

QPixmap InlineVideoPlayer::veiledPicture(const QSize& size) {
  // Reused while the size is unchanged; thumbnailArrived empties it.
  if (!veilCache_.isNull() && veilCache_.size() == size) return veilCache_;
  if (!thumbnail_.isNull()) {
    // Already blurred on the pool; only placed here.
    QPixmap placed(size);
    placed.fill(Qt::transparent);
    QPainter pp(&placed);
    pp.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPicture(pp, QRect(QPoint(0, 0), size), true);
    pp.end();
    veilCache_ = placed;
    return veilCache_;
  }
  // Without a thumbnail the placeholder or broken-image picture is drawn plain and blurred here on
  // the GUI thread, once per size.
  QImage plain(size, QImage::Format_ARGB32_Premultiplied);
  plain.fill(Qt::transparent);
  {
    QPainter ip(&plain);
    ip.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPicture(ip, QRect(QPoint(0, 0), size), false);
  }
  veilCache_ = QPixmap::fromImage(GaussianBlur::apply(plain, kVeilSigma));
  return veilCache_;
}

void InlineVideoPlayer::paintBadge(QPainter& p, bool lock) const {
  const qreal side = single_ ? 56 : 40;
  const qreal icon = lock ? (single_ ? 28 : 20) : (single_ ? 36 : 24);
  const QRectF circle = centred(rect(), side);
  p.setPen(Qt::NoPen);
  // The lock badge's backdrop is lighter (alpha 128) than the play badge's (153).
  p.setBrush(QColor(0, 0, 0, lock ? 128 : 153));
  p.drawEllipse(circle);
  if (lock) {
    Icons::paint(p, Icons::Name::lock, centred(circle, icon), Qt::white);
  } else {
    Icons::paint(p, Icons::Name::play, centred(circle, icon), Qt::white);
  }
}

void InlineVideoPlayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  // The rounded clip applies to every form, so thumbnails, frames and badges share the corners.
  p.setClipPath(clip);

  switch (form()) {
    case Form::veiled:
      p.drawPixmap(0, 0, veiledPicture(size()));
      paintBadge(p, true);
      return;
    case Form::thumbnail:
      paintPicture(p, rect(), false);
      paintBadge(p, false);
      return;
    case Form::player:
      break;
  }

  // Black shows as bars where a fitted frame leaves room.
  p.fillRect(rect(), Qt::black);
  if (!frame_.isNull()) p.drawImage(fitted(frame_.size(), rect(), !single_), frame_);
  // Paused, the frame is dimmed with alpha 77 and the play badge is drawn over it.
  if (!isPlaying_) {
    p.fillRect(rect(), QColor(0, 0, 0, 77));
    paintBadge(p, false);
  }
  const QRectF button = fullscreenButtonRect();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 153));
  p.drawRoundedRect(button, 4, 4);
  Icons::paint(p, Icons::Name::fullscreen, centred(button, 20), Qt::white);
}
