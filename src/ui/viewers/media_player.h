#pragma once

#include <QFuture>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>

class QVideoSink;

// The error a player's asynchronous operations fail with; its text is the backend's message.
class MediaPlayerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One player of a local audio or video file, as the card's inline players and the viewers use
// it. The real one plays through Qt Multimedia; tests install a fake through the factory.
// Every signal arrives on the UI thread.
class MediaPlayer : public QObject {
  Q_OBJECT
 public:
  enum class Kind { audio, video };

  explicit MediaPlayer(QObject* parent = nullptr) : QObject(parent) {}
  ~MediaPlayer() override = default;

  // Loads the file at the absolute `path`. Finishes once the media is ready (its duration is
  // known) or fails with MediaPlayerError. Opening the file that is already open finishes at once.
  virtual QFuture<void> open(const QString& path) = 0;
  // The absolute path last opened successfully; empty before.
  virtual QString source() const = 0;

  virtual void play() = 0;
  virtual void pause() = 0;
  virtual QFuture<void> seek(qint64 ms) = 0;

  virtual bool isPlaying() const = 0;
  virtual qint64 position() const = 0;  // ms
  virtual qint64 duration() const = 0;  // ms, 0 while unknown
  virtual QSize videoSize() const = 0;  // empty for audio or while unknown

  // Where video frames go; nullptr detaches.
  virtual void setVideoSink(QVideoSink* sink) = 0;

  // A new player of the installed kind (the Qt one unless a test installed another).
  using Factory = std::function<std::unique_ptr<MediaPlayer>(Kind)>;
  static std::unique_ptr<MediaPlayer> create(Kind kind);
  static void setFactoryForTest(Factory factory);  // empty: the Qt one again

 signals:
  void durationChanged(qint64 ms);
  void positionChanged(qint64 ms);
  void playingChanged(bool playing);
  void videoSizeChanged(QSize size);
  // The end of the media was reached; playingChanged(false) comes too.
  void completed();
};
