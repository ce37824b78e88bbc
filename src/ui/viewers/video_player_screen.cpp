/*
 * Shows a video full screen on a background that fades during a swipe, with controls drawn over
 * the frames. The constructor builds the controls, the swipe-dismiss motion and a media player
 * whose frames arrive through a video sink, then opens the resolved file asynchronously; only when
 * that succeeds does `initialized_` turn true and playback start. `refresh` copies the player's
 * state into the controls and then calls `placeControls`, which lays everything out shifted by the
 * swipe offset. Pointer input goes through `event` to the pointer handlers, which feed the motion
 * and pick out taps that toggle the controls.
 */
#include "ui/viewers/video_player_screen.h"

#include "ui/viewers/pointer_events.h"

#include <QDebug>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVideoSink>

#include "core/diagnostics/crash_report_service.h"
#include "core/store/path_service.h"
#include "ui/cards/media/audio_player_widget.h"
#include "ui/cards/media/seek_slider.h"
#include "ui/kit/busy_spinner.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/media_player.h"
#include "ui/viewers/player_message.h"
#include "ui/viewers/swipe_dismiss_motion.h"
#include "ui/viewers/viewer_chrome.h"

namespace {

// Heights of the top and bottom gradient bands; the slider sits 4 px below the top of the bottom
// band.
constexpr int kBarHeight = 72;
constexpr int kBottomHeight = 96;
// A pointer that moves more than this many pixels from where it was pressed no longer counts as a
// tap.
constexpr double kTapSlop = 10;

// Scales `picture` uniformly to fit inside `box` and centres it. For example, 1920 x 1080 in a 400
// x 800 box gives s = min(0.208, 0.741) = 0.208, a size of 400 x 225, and a top of 400 - 112.5 =
// 287.5. An empty picture gets the whole box, which also avoids dividing by a zero size.
QRectF contain(const QSizeF& picture, const QRectF& box) {
  if (picture.isEmpty()) return box;
  const double s = std::min(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF size(picture.width() * s, picture.height() * s);
  return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height());
}

}  // namespace

VideoPlayerScreen::VideoPlayerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("videoViewer"));
  setAttribute(Qt::WA_AcceptTouchEvents);
  // The widget is not marked opaque because `paintEvent` fills it with black whose alpha follows
  // `backgroundOpacity()`.
  setAttribute(Qt::WA_OpaquePaintEvent, false);

  // The motion gets two callbacks: one re-places the controls and repaints (both are drawn shifted
  // by its offset), and one closes the viewer.
  motion_ = new SwipeDismissMotion(
      this,
      [this] {
        placeControls();
        update();
      },
      [this] { closeViewer(); });

  close_ = ViewerChrome::iconButton(this, QStringLiteral("close"), Icons::Name::close, Qt::white);
  connect(close_, &QToolButton::clicked, this, &VideoPlayerScreen::closeViewer);
  menu_ = ViewerChrome::downloadMenuButton(this, Qt::white, [this] { downloadVideo(); });

  slider_ = new SeekSlider(this);
  slider_->setObjectName(QStringLiteral("position"));
  QColor rest(Qt::white);
  rest.setAlphaF(0.3f);
  slider_->setColors(Qt::white, rest);
  // Only the user's moves seek; the player's own progress only moves the thumb.
  connect(slider_, &SeekSlider::moved, this, [this](qint64 ms) {
    // Until the open succeeds there is no media to seek in, so moves are ignored.
    if (initialized_) player_->seek(ms);
  });
  time_ = new QLabel(this);
  time_->setObjectName(QStringLiteral("time"));
  time_->setTextFormat(Qt::PlainText);
  {
    QFont f = time_->font();
    f.setPixelSize(12);
    time_->setFont(f);
    QPalette pal = time_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    time_->setPalette(pal);
  }
  play_ = ViewerChrome::iconButton(this, QStringLiteral("playPause"), Icons::Name::play, Qt::white);
  play_->setIconSize(QSize(32, 32));
  play_->setFixedSize(48, 48);
  connect(play_, &QToolButton::clicked, this, &VideoPlayerScreen::togglePlayPause);
  spinner_ = new BusySpinner(40, 3, this);
  spinner_->setColor(Qt::white);
  // Presses on the spinner pass through to this widget, so they can count as taps.
  spinner_->setAttribute(Qt::WA_TransparentForMouseEvents);

  player_ = MediaPlayer::create(MediaPlayer::Kind::video);
  sink_ = new QVideoSink(this);
  player_->setVideoSink(sink_);
  // Frames are kept as they come and turned into a picture only when one is painted.
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    frame_ = frame;
    pictureStale_ = true;
    update();
  });
  connect(player_.get(), &MediaPlayer::durationChanged, this, &VideoPlayerScreen::refresh);
  connect(player_.get(), &MediaPlayer::positionChanged, this, &VideoPlayerScreen::refresh);
  connect(player_.get(), &MediaPlayer::playingChanged, this, &VideoPlayerScreen::refresh);
  connect(player_.get(), &MediaPlayer::videoSizeChanged, this, [this] { update(); });
  // `ended_` makes the next play start again from 0.
  connect(player_.get(), &MediaPlayer::completed, this, [this] {
    ended_ = true;
    refresh();
  });

  // `resolveMedia` reports failure by throwing. The message is only logged, and `initialized_`
  // stays false, so the spinner keeps showing.
  QString error;
  try {
    absolutePath_ = PathService::resolveMedia(MediaKind::video, filePath_);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (error.isEmpty()) {
    // The guard stops the continuation from touching the screen if it was destroyed while the open
    // was running.
    QPointer<VideoPlayerScreen> self(this);
    player_->open(absolutePath_).then(this, [self](QFuture<void> f) {
      if (!self) return;
      try {
        // `waitForFinished` rethrows any exception the open stored in the future.
        f.waitForFinished();
      } catch (const std::exception& e) {
        // The viewer keeps its spinner and stays usable for closing, swiping and download.
        qDebug().noquote() << "[VideoPlayerScreen] initialization error:" << e.what();
        if (CrashReportService::isInitialized()) CrashReportService::captureException(std::current_exception());
        return;
      }
      self->initialized_ = true;
      self->player_->play();
      self->refresh();
    });
  } else {
    qDebug().noquote() << "[VideoPlayerScreen] initialization error:" << error;
  }
  // The first refresh shows the not-ready state: the play icon, no slider, "--:-- / --:--" and the
  // spinner.
  refresh();
}

// Disconnects the player's signals from this screen and detaches the sink, so nothing from the
// player reaches the widget while it is being destroyed.
VideoPlayerScreen::~VideoPlayerScreen() {
  if (player_) {
    player_->disconnect(this);
    player_->setVideoSink(nullptr);
  }
}

void VideoPlayerScreen::closeViewer() {
  // Both the close button and a finished swipe call this. `closed_` makes sure the pause and the
  // pop (or `onClose`) happen only once.
  if (closed_) return;
  closed_ = true;
  if (player_) player_->pause();
  if (onClose_) {
    onClose_();
    return;
  }
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}

QString VideoPlayerScreen::timeText(qint64 positionMs, qint64 durationMs, bool initialized) {
  if (!initialized) return QStringLiteral("--:-- / --:--");
  return AudioPlayerWidget::formatDuration(positionMs) + QStringLiteral(" / ") + AudioPlayerWidget::formatDuration(durationMs);
}

QString VideoPlayerScreen::timeText() const {
  return timeText(player_->position(), player_->duration(), initialized_);
}

double VideoPlayerScreen::dragOffset() const { return motion_->offset(); }
double VideoPlayerScreen::backgroundOpacity() const { return motion_->backgroundOpacity(); }

void VideoPlayerScreen::togglePlayPause() {
  if (!initialized_) return;
  if (player_->isPlaying()) {
    player_->pause();
  } else if (ended_ || (player_->duration() > 0 && player_->position() >= player_->duration())) {
    // Play after the end starts again from the beginning.
    ended_ = false;
    player_->seek(0);
    player_->play();
  } else {
    player_->play();
  }
  refresh();
}

void VideoPlayerScreen::toggleControls() {
  showControls_ = !showControls_;
  placeControls();
  update();
}

void VideoPlayerScreen::downloadVideo() {
  MediaDownload::saveAskingName(this, QStringLiteral("vid"), absolutePath_, MediaDownload::Messages::card);
}

void VideoPlayerScreen::refresh() {
  const bool playing = initialized_ && player_->isPlaying();
  play_->setIcon(Icons::icon(playing ? Icons::Name::pause : Icons::Name::play, Qt::white, 32));
  slider_->setVisible(showControls_ && initialized_);
  // The lower bound of 1 keeps the slider's maximum positive while the duration is 0 or still
  // unknown.
  slider_->setMaximum(std::max<qint64>(player_->duration(), 1));
  slider_->setValue(player_->position());
  time_->setText(timeText());
  spinner_->setVisible(!initialized_);
  placeControls();
}

void VideoPlayerScreen::placeControls() {
  // Every control moves by the swipe offset, so the bars slide away together with the picture.
  const int shift = qRound(motion_->offset());
  close_->move(8, 8 + shift);
  menu_->move(width() - 8 - menu_->width(), 8 + shift);
  const int bottom = height() + shift;
  slider_->setGeometry(8, bottom - kBottomHeight + 4, std::max(0, width() - 16), 40);
  time_->adjustSize();
  play_->move(16, bottom - 52);
  // Centres the time label vertically beside the 48 px play button; a 16 px tall label lands at
  // bottom - 52 + 16.
  time_->move(16 + play_->width() + 8, bottom - 52 + (play_->height() - time_->height()) / 2);
  spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2 + shift);
  for (QWidget* w : {static_cast<QWidget*>(close_), static_cast<QWidget*>(menu_), static_cast<QWidget*>(play_),
                     static_cast<QWidget*>(time_)})
    w->setVisible(showControls_);
  // The slider also stays hidden until the player is ready, since there is nothing to seek in
  // before then.
  slider_->setVisible(showControls_ && initialized_);
}

void VideoPlayerScreen::resizeEvent(QResizeEvent*) { placeControls(); }

void VideoPlayerScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An opacity of 0.5 gives an alpha of qRound(127.5) = 128.
  p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * backgroundOpacity())));
  const double shift = motion_->offset();
  if (initialized_ && frame_.isValid()) {
    // Frames are converted only when a newer one has arrived since the last paint, so frames that
    // are never painted are never converted.
    if (pictureStale_) {
      picture_ = frame_.toImage();
      pictureStale_ = false;
    }
    if (!picture_.isNull()) {
      // The player's reported video size sets the aspect when it is valid; otherwise the frame
      // image's own size does.
      QSizeF aspect = player_->videoSize().isValid() ? QSizeF(player_->videoSize()) : QSizeF(picture_.size());
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(contain(aspect, QRectF(0, shift, width(), height())), picture_);
    }
  }
  if (!showControls_) return;
  // Both bands fade from black at alpha 179 to fully clear: the top one downward from the top
  // edge, the bottom one upward from the bottom edge.
  QLinearGradient top(0, shift, 0, shift + kBarHeight);
  top.setColorAt(0, QColor(0, 0, 0, 179));
  top.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(QRectF(0, shift, width(), kBarHeight), top);
  QLinearGradient bottom(0, height() + shift, 0, height() + shift - kBottomHeight);
  bottom.setColorAt(0, QColor(0, 0, 0, 179));
  bottom.setColorAt(1, QColor(0, 0, 0, 0));
  p.fillRect(QRectF(0, height() + shift - kBottomHeight, width(), kBottomHeight), bottom);
}

bool VideoPlayerScreen::event(QEvent* e) {
  // When `PointerEvents::route` takes the event, it has already been handed to the pointer
  // handlers below and goes no further.
  if (PointerEvents::route(e, false, this, &VideoPlayerScreen::pointerPressed, &VideoPlayerScreen::pointerMoved,
                            &VideoPlayerScreen::pointerReleased)) {
    return true;
  }
  switch (e->type()) {
    case QEvent::TouchCancel:
      // A cancelled touch drops the tracked drag and any pending tap, and the event is consumed
      // here.
      if (motion_->tracker().trackedPointer()) motion_->cancel(*motion_->tracker().trackedPointer());
      tapPointer_.reset();
      return true;
    case QEvent::UngrabMouse:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
      // Losing the mouse grab, window focus or visibility cancels only a mouse drag; a drag by a
      // touch point continues.
      if (motion_->tracker().trackedPointer() == kMousePointer) motion_->cancel(kMousePointer);
      tapPointer_.reset();
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

void VideoPlayerScreen::pointerPressed(int id, QPointF pos) {
  motion_->press(id, pos.y());
  // Only one pointer at a time can become a tap, and never while the viewer is being dismissed.
  if (motion_->tracker().dismissing() || tapPointer_) return;
  tapPointer_ = id;
  tapStart_ = pos;
}

void VideoPlayerScreen::pointerMoved(int id, QPointF pos) {
  motion_->move(id, pos.y());
  if (tapPointer_ == id && QLineF(pos, tapStart_).length() > kTapSlop) tapPointer_.reset();
}

void VideoPlayerScreen::pointerReleased(int id, QPointF) {
  // Read before `release(id)` updates the motion, so it reflects whether this gesture dragged.
  const bool wasTap = tapPointer_ == id && !motion_->tracker().dragging();
  if (tapPointer_ == id) tapPointer_.reset();
  motion_->release(id);
  // A tap on the picture (or the spinner) shows or hides the bars.
  if (wasTap && !motion_->tracker().dismissing()) toggleControls();
}
