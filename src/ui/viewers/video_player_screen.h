#pragma once

#include "ui/viewers/pointer_events.h"

#include <QImage>
#include <QString>
#include <QVideoFrame>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BusySpinner;
class MediaPlayer;
class QLabel;
class QToolButton;
class QVideoSink;
class SeekSlider;
class SwipeDismissMotion;

// The video at the stored path `filePath` (relative to the data folder; resolved by the viewer),
// playing at once on black. Its frames come from a video sink and are painted here, so the control
// bars and the swipe draw over the picture. A tap shows or hides the bars; the slider seeks only on
// the user's moves; play after a pause resumes and play after the end starts again; swiped up by
// more than 100 px the viewer slides off and closes (less springs back); the menu saves the file
// to Downloads under a name the user confirms.
// Without `onClose` it is a pushed page and its close control pops the page; hosted in the
// side panel its close control calls `onClose`.
class VideoPlayerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit VideoPlayerScreen(QString filePath, std::function<void()> onClose = {}, QWidget* parent = nullptr);
  ~VideoPlayerScreen() override;

  const QString& filePath() const { return filePath_; }
  bool hasOnClose() const { return static_cast<bool>(onClose_); }
  // What the close control does.
  void closeViewer();

  void togglePlayPause();
  void toggleControls();
  void downloadVideo();

  bool isInitialized() const { return initialized_; }
  bool controlsShown() const { return showControls_; }
  MediaPlayer* controller() const { return player_.get(); }
  QString timeText() const;
  double dragOffset() const;
  double backgroundOpacity() const;
  SwipeDismissMotion* motion() const { return motion_; }
  SeekSlider* slider() const { return slider_; }

  // "mm:ss / mm:ss", or "--:-- / --:--" before the player is ready.
  static QString timeText(qint64 positionMs, qint64 durationMs, bool initialized);

  static constexpr int kMousePointer = PointerEvents::kMouse;

 protected:
  bool event(QEvent* e) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  void placeControls();
  void pointerPressed(int id, QPointF pos);
  void pointerMoved(int id, QPointF pos);
  void pointerReleased(int id, QPointF pos);

  QString filePath_;
  QString absolutePath_;
  std::function<void()> onClose_;
  std::unique_ptr<MediaPlayer> player_;
  QVideoSink* sink_ = nullptr;
  QVideoFrame frame_;
  QImage picture_;
  bool pictureStale_ = false;
  bool initialized_ = false;
  bool showControls_ = true;
  bool ended_ = false;
  bool closed_ = false;
  SwipeDismissMotion* motion_ = nullptr;
  std::optional<int> tapPointer_;
  QPointF tapStart_;

  QToolButton* close_ = nullptr;
  QToolButton* menu_ = nullptr;
  QToolButton* play_ = nullptr;
  SeekSlider* slider_ = nullptr;
  QLabel* time_ = nullptr;
  BusySpinner* spinner_ = nullptr;
};
