#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class MediaPlayer;
class QAbstractButton;
class QLabel;
class QToolButton;
class SeekSlider;

// The audio clip at the stored path `filePath`, playing at once on a black page: its name, a
// position slider, the position and duration, and one round play/pause button. Play after a pause
// resumes; at the end the position goes back to 00:00 and play starts the clip again. The download
// button saves the file to Downloads under a name the user confirms. Only the side panel hosts it.
// Without `onClose` it is a pushed page and its close control pops the page; hosted in the
// side panel its close control calls `onClose`.
class AudioPlayerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AudioPlayerScreen(QString filePath, std::function<void()> onClose = {}, QWidget* parent = nullptr);
  ~AudioPlayerScreen() override;

  const QString& filePath() const { return filePath_; }
  bool hasOnClose() const { return static_cast<bool>(onClose_); }
  // What the close control does.
  void closeViewer();

  void togglePlayPause();
  void downloadAudio();

  bool isPlaying() const { return playing_; }
  qint64 position() const { return position_; }
  qint64 duration() const { return duration_; }
  QString displayName() const;
  QString positionText() const;
  QString durationText() const;
  MediaPlayer* controller() const { return player_.get(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void startPlaying();
  void refresh();

  QString filePath_;
  QString absolutePath_;
  std::function<void()> onClose_;
  std::unique_ptr<MediaPlayer> player_;
  bool playing_ = false;
  bool ended_ = false;
  qint64 duration_ = 0;
  qint64 position_ = 0;

  QLabel* name_ = nullptr;
  SeekSlider* slider_ = nullptr;
  QLabel* positionLabel_ = nullptr;
  QLabel* durationLabel_ = nullptr;
  QAbstractButton* play_ = nullptr;
};
