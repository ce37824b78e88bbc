/*
 * Adapts QMediaPlayer to MediaPlayer. It forwards duration and position, turns playback-state and
 * media-status changes into playingChanged and completed, and takes the video size from metadata
 * or from the attached sink. open() returns a future backed by a single pending promise. Later
 * status or error signals settle that promise through settleOpen, which records the source on
 * success, or clears it and fails the future. A newer open, or destruction, first settles any
 * earlier pending open with an error.
 */
#include "ui/viewers/qt_media_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoSink>

#include "core/base/futures.h"

QtMediaPlayer::QtMediaPlayer(Kind kind, QObject* parent) : MediaPlayer(parent), kind_(kind) {
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);

  connect(player_, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
  connect(player_, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
  connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
    const bool playing = state == QMediaPlayer::PlayingState;
    // playing_ mirrors the last reported state, so playingChanged fires only on real transitions.
    // EndOfMedia below also resets it.
    if (playing == playing_) return;
    playing_ = playing;
    emit playingChanged(playing);
  });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    switch (status) {
      case QMediaPlayer::LoadedMedia:
      case QMediaPlayer::BufferedMedia:
        // Both LoadedMedia and BufferedMedia settle the open. Whichever comes second finds no
        // pending promise and does nothing.
        settleOpen({});
        break;
      case QMediaPlayer::InvalidMedia:
        settleOpen(player_->errorString().isEmpty() ? QStringLiteral("invalid media") : player_->errorString());
        break;
      case QMediaPlayer::EndOfMedia:
        if (playing_) {
          playing_ = false;
          emit playingChanged(false);
        }
        emit completed();
        break;
      default:
        break;
    }
  });
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
    // Errors raised after an open has settled also reach settleOpen, but they find no promise and
    // change nothing.
    settleOpen(message.isEmpty() ? QStringLiteral("playback error") : message);
  });
  connect(player_, &QMediaPlayer::metaDataChanged, this, [this] {
    if (kind_ == Kind::video) updateVideoSize(player_->metaData().value(QMediaMetaData::Resolution).toSize());
  });
}

QtMediaPlayer::~QtMediaPlayer() {
  // Fails a still-pending open before the player goes. The disconnect keeps stop() from signalling
  // back into this object while it is being destroyed.
  settleOpen(QStringLiteral("player released"));
  player_->disconnect(this);
  player_->stop();
}

QFuture<void> QtMediaPlayer::open(const QString& path) {
  // Asking for the current source again succeeds at once without reloading. A path still loading
  // does not match, because source_ is set only on success.
  if (!source_.isEmpty() && path == source_) return Futures::ready();
  settleOpen(QStringLiteral("superseded by another file"));
  const QFileInfo info(path);
  // A missing or unreadable path fails before anything becomes pending, and the player keeps
  // whatever source it had.
  if (!info.isFile() || !info.isReadable()) {
    return Futures::failedWith(MediaPlayerError("No such file: " + path.toStdString()));
  }
  pendingOpen_ = std::make_shared<QPromise<void>>();
  pendingOpen_->start();
  pendingSource_ = path;
  QFuture<void> future = pendingOpen_->future();
  player_->setSource(QUrl::fromLocalFile(path));
  return future;
}

void QtMediaPlayer::settleOpen(const QString& error) {
  if (!pendingOpen_) return;
  // The promise is moved out and the member reset before finishing, so any settleOpen reached
  // afterwards sees nothing pending.
  auto promise = std::move(pendingOpen_);
  pendingOpen_.reset();
  if (error.isEmpty()) {
    source_ = pendingSource_;
  } else {
    source_.clear();
    promise->setException(std::make_exception_ptr(MediaPlayerError(error.toStdString())));
  }
  pendingSource_.clear();
  promise->finish();
}

void QtMediaPlayer::play() { player_->play(); }
void QtMediaPlayer::pause() { player_->pause(); }

// Reports ready at once. The new position shows up later through positionChanged.
QFuture<void> QtMediaPlayer::seek(qint64 ms) {
  player_->setPosition(ms);
  return Futures::ready();
}

bool QtMediaPlayer::isPlaying() const { return playing_; }
qint64 QtMediaPlayer::position() const { return player_->position(); }
qint64 QtMediaPlayer::duration() const { return player_->duration(); }

void QtMediaPlayer::setVideoSink(QVideoSink* sink) {
  // Dropping the old connection first keeps a replaced sink from still feeding videoSizeChanged.
  disconnect(sinkConnection_);
  player_->setVideoOutput(sink);
  if (sink) {
    // Queued: the sink announces a new size while it holds its own lock, and asking it for the
    // size from inside that signal would wait on that lock for ever.
    sinkConnection_ = connect(
        sink, &QVideoSink::videoSizeChanged, this, [this, sink] { updateVideoSize(sink->videoSize()); },
        Qt::QueuedConnection);
  }
}

void QtMediaPlayer::updateVideoSize(QSize size) {
  // Invalid, empty or unchanged sizes are ignored, so videoSizeChanged fires only when the size
  // really changes.
  if (!size.isValid() || size.isEmpty() || size == videoSize_) return;
  videoSize_ = size;
  emit videoSizeChanged(size);
}
