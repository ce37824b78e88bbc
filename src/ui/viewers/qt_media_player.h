/*
 * Declares the MediaPlayer backed by QMediaPlayer. The player owns its QMediaPlayer and
 * QAudioOutput as Qt children. It keeps the confirmed source apart from the one still opening, and
 * holds at most one pending open promise, shared so it can be moved out when settled. Kind decides
 * whether metadata resolution feeds the video size.
 */
#pragma once

#include <QPromise>
#include <memory>

#include "ui/viewers/media_player.h"

class QAudioOutput;
class QMediaPlayer;

// MediaPlayer over QMediaPlayer (GStreamer backend on Linux) with its own audio output.
class QtMediaPlayer : public MediaPlayer {
  Q_OBJECT
 public:
  explicit QtMediaPlayer(Kind kind, QObject* parent = nullptr);
  ~QtMediaPlayer() override;

  QFuture<void> open(const QString& path) override;
  QString source() const override { return source_; }
  void play() override;
  void pause() override;
  QFuture<void> seek(qint64 ms) override;
  bool isPlaying() const override;
  qint64 position() const override;
  qint64 duration() const override;
  QSize videoSize() const override { return videoSize_; }
  void setVideoSink(QVideoSink* sink) override;

 private:
  void settleOpen(const QString& error);
  void updateVideoSize(QSize size);

  Kind kind_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QString source_;
  QString pendingSource_;
  std::shared_ptr<QPromise<void>> pendingOpen_;
  QSize videoSize_;
  QMetaObject::Connection sinkConnection_;
  bool playing_ = false;
};
