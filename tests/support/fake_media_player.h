#pragma once

#include <QList>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <memory>

#include "ui/viewers/media_player.h"

// A MediaPlayer driven by the test. Install it with FakeMediaPlayer::install(); every player the
// views create from then on is a fake, listed in created(). Opening follows `script()`: it
// succeeds or fails at once, or waits for finishOpen() when `holdOpen` is set.
class FakeMediaPlayer : public MediaPlayer {
  Q_OBJECT
 public:
  struct Script {
    bool holdOpen = false;
    QString failWith;  // non-empty: open fails with this message
    qint64 duration = 10'000;
    QSize videoSize{640, 360};
  };

  explicit FakeMediaPlayer(Kind kind);
  ~FakeMediaPlayer() override;

  static void install();    // also clears the script and the list
  static void uninstall();
  static Script& script();
  static QList<QPointer<FakeMediaPlayer>>& created();
  static int alive();

  QFuture<void> open(const QString& path) override;
  QString source() const override { return source_; }
  void play() override;
  void pause() override;
  QFuture<void> seek(qint64 ms) override;
  bool isPlaying() const override { return playing_; }
  qint64 position() const override { return position_; }
  qint64 duration() const override { return duration_; }
  QSize videoSize() const override { return videoSize_; }
  void setVideoSink(QVideoSink* sink) override { sink_ = sink; }

  // Completes a held open (with `error` empty: success).
  void finishOpen(const QString& error = {});
  // The clip plays on to `ms`; at or past the end it completes.
  void advanceTo(qint64 ms);

  Kind kind() const { return kind_; }
  QVideoSink* sink() const { return sink_; }
  QStringList opens;
  int plays = 0;
  int pauses = 0;
  QList<qint64> seeks;

 private:
  Kind kind_;
  QString source_;
  QString pendingPath_;
  std::shared_ptr<QPromise<void>> pending_;
  bool playing_ = false;
  qint64 position_ = 0;
  qint64 duration_ = 0;
  QSize videoSize_;
  QVideoSink* sink_ = nullptr;
};
