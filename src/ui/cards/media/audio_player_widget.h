#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "ui/viewers/side_panel_content.h"

class DelayScheduler;
class LongPressFilter;
class MediaPlayer;
class QLabel;
class QToolButton;
class SeekSlider;

// An audio clip of a memo card as a row in a rounded frame: play/pause, a position slider, the
// remaining time, an open-in-full button (only with `onOpenMedia`) and a menu whose one item
// saves a copy to Downloads. Veiled (secured and not revealed) it shows a lock row instead.
// Each row owns one player from its start to its end, even if the clip is never played.
class AudioPlayerWidget : public QWidget {
  Q_OBJECT
 public:
  AudioPlayerWidget(QString audioPath, bool secured, bool revealed, QWidget* parent = nullptr,
                    DelayScheduler* scheduler = nullptr);
  ~AudioPlayerWidget() override;

  std::function<void(QPoint globalPos)> onLongPressStart;
  std::function<void()> onSecuredTap;
  // Set before the row is shown; it decides whether the open-in-full button is there.
  void setOnOpenMedia(std::function<void(SidePanelContentPtr)> onOpenMedia);

  void setVeil(bool secured, bool revealed);

  const QString& audioPath() const { return audioPath_; }
  bool isVeiled() const { return secured_ && !revealed_; }
  bool isPlaying() const { return isPlaying_; }
  qint64 durationMs() const { return duration_; }
  qint64 positionMs() const { return position_; }
  MediaPlayer* player() const { return player_.get(); }
  QString remainingText() const;

  void togglePlayPause();
  void seekTo(qint64 valueMs);
  void downloadAudio();

  // "mm:ss" of a duration: whole minutes within the hour and whole seconds within the minute,
  // each padded to two characters; hours are dropped and negative parts keep their sign.
  static QString formatDuration(qint64 ms);

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* e) override;

 private:
  void redraw();

  QString audioPath_;
  bool secured_;
  bool revealed_;
  std::function<void(SidePanelContentPtr)> onOpenMedia_;

  std::unique_ptr<MediaPlayer> player_;
  bool isPlaying_ = false;
  qint64 duration_ = 0;
  qint64 position_ = 0;
  bool completed_ = false;
  bool starting_ = false;

  QWidget* plainRow_ = nullptr;
  QToolButton* playButton_ = nullptr;
  SeekSlider* slider_ = nullptr;
  QLabel* remaining_ = nullptr;
  QToolButton* openButton_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QWidget* lockRow_ = nullptr;
  LongPressFilter* press_ = nullptr;
};
