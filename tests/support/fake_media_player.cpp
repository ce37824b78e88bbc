/*
 * Stands in for MediaPlayer in tests. install() resets the shared script and created list and
 * registers a factory so each player built is a FakeMediaPlayer recorded in created(). Each
 * instance logs its calls (opens, plays, pauses, seeks) and emits duration, size, position and
 * playing signals, with open() results driven by the static Script. With holdOpen set, open()
 * stays pending until finishOpen resolves it; destroying the player first fails that future with
 * "released".
 */
#include "support/fake_media_player.h"

#include "core/base/futures.h"

namespace {
// Live-instance count, raised in the constructor and lowered in the destructor, read through
// alive().
int& aliveCount() {
  static int n = 0;
  return n;
}
}  // namespace

FakeMediaPlayer::FakeMediaPlayer(Kind kind) : kind_(kind) { ++aliveCount(); }

FakeMediaPlayer::~FakeMediaPlayer() {
  --aliveCount();
  if (pending_) {
    pending_->setException(std::make_exception_ptr(MediaPlayerError("released")));
    pending_->finish();
  }
}

void FakeMediaPlayer::install() {
  script() = Script{};
  created().clear();
  MediaPlayer::setFactoryForTest([](Kind kind) {
    auto player = std::make_unique<FakeMediaPlayer>(kind);
    created().append(player.get());
    return player;
  });
}

void FakeMediaPlayer::uninstall() {
  MediaPlayer::setFactoryForTest({});
  created().clear();
}

FakeMediaPlayer::Script& FakeMediaPlayer::script() {
  static Script s;
  return s;
}

QList<QPointer<FakeMediaPlayer>>& FakeMediaPlayer::created() {
  static QList<QPointer<FakeMediaPlayer>> list;
  return list;
}

int FakeMediaPlayer::alive() { return aliveCount(); }

QFuture<void> FakeMediaPlayer::open(const QString& path) {
  opens.append(path);
  // Reopening the current source resolves at once without re-emitting any signals.
  if (!source_.isEmpty() && source_ == path) return Futures::ready();
  if (script().holdOpen) {
    pendingPath_ = path;
    pending_ = std::make_shared<QPromise<void>>();
    pending_->start();
    return pending_->future();
  }
  if (!script().failWith.isEmpty()) {
    return Futures::failedWith(MediaPlayerError(script().failWith.toStdString()));
  }
  source_ = path;
  duration_ = script().duration;
  // Audio players always report an invalid size, so videoSizeChanged is skipped for them.
  videoSize_ = kind_ == Kind::video ? script().videoSize : QSize();
  emit durationChanged(duration_);
  if (videoSize_.isValid()) emit videoSizeChanged(videoSize_);
  return Futures::ready();
}

void FakeMediaPlayer::finishOpen(const QString& error) {
  if (!pending_) return;
  auto promise = std::move(pending_);
  pending_.reset();
  if (error.isEmpty()) {
    source_ = pendingPath_;
    duration_ = script().duration;
    videoSize_ = kind_ == Kind::video ? script().videoSize : QSize();
    emit durationChanged(duration_);
  } else {
    promise->setException(std::make_exception_ptr(MediaPlayerError(error.toStdString())));
  }
  promise->finish();
}

void FakeMediaPlayer::play() {
  ++plays;
  if (playing_) return;
  playing_ = true;
  emit playingChanged(true);
}

void FakeMediaPlayer::pause() {
  ++pauses;
  if (!playing_) return;
  playing_ = false;
  emit playingChanged(false);
}

QFuture<void> FakeMediaPlayer::seek(qint64 ms) {
  seeks.append(ms);
  position_ = ms;
  emit positionChanged(ms);
  return Futures::ready();
}

void FakeMediaPlayer::advanceTo(qint64 ms) {
  // Position clamps to duration: advanceTo(9000) with a 5000 ms duration stops at 5000 and fires
  // completion.
  position_ = std::min(ms, duration_);
  emit positionChanged(position_);
  if (duration_ > 0 && position_ >= duration_) {
    playing_ = false;
    emit playingChanged(false);
    emit completed();
  }
}
