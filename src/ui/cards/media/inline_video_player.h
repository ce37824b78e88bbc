#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/viewers/side_panel_content.h"

class DelayScheduler;
class LongPressFilter;
class MediaPlayer;
class QVideoSink;

// A video of a memo card, played in place. It shows the video's thumbnail with a play badge
// until the first tap, which loads the video and plays it; later taps pause and resume, and a
// tap after the end starts again from the beginning. The full-screen button pauses it and opens
// the video viewer (in the side panel through `onOpenMedia` when given, else as a page).
// While veiled (secured and not revealed) it draws only a blurred thumbnail under a lock; no
// decoder exists before the first tap.
//
// `single` (the memo's only video) takes the full width, its height following the picture's
// proportions; otherwise the player is 150 x 120.
class InlineVideoPlayer : public QWidget {
  Q_OBJECT
 public:
  enum class Form { veiled, thumbnail, player };

  InlineVideoPlayer(QString videoPath, bool single, bool secured, bool revealed, QWidget* parent = nullptr,
                    DelayScheduler* scheduler = nullptr);
  ~InlineVideoPlayer() override;

  std::function<void(QPoint globalPos)> onLongPressStart;
  std::function<void()> onSecuredTap;
  std::function<void(SidePanelContentPtr)> onOpenMedia;

  // New field values from the card (after a reveal, for instance); the player's state is kept.
  void setVeil(bool secured, bool revealed);

  const QString& videoPath() const { return videoPath_; }
  bool isSingle() const { return single_; }
  bool isVeiled() const { return secured_ && !revealed_; }
  Form form() const;
  bool isPlaying() const { return isPlaying_; }
  bool isInitialized() const { return isInitialized_; }
  const std::optional<QString>& thumbnailPath() const { return thumbnailPath_; }
  MediaPlayer* controller() const { return controller_.get(); }

  // What a tap does: on the veiled form asks to reveal, on the full-screen button opens the
  // viewer, elsewhere plays or pauses.
  void tapAt(QPoint localPos);
  QRect fullscreenButtonRect() const;

  bool hasHeightForWidth() const override { return single_; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

  static constexpr int kRowWidth = 150;
  static constexpr int kRowHeight = 120;
  static constexpr int kPlaceholderHeight = 200;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void togglePlayPause();
  void initializeVideo();
  void videoListener();
  void openFullscreen();
  void releaseController();
  struct Thumbnail {
    std::optional<QString> path;
    QImage plain;
    QImage blurred;
  };
  void thumbnailArrived(Thumbnail t);

  void paintPicture(QPainter& p, const QRect& r, bool veiled) const;
  QPixmap veiledPicture(const QSize& size);
  void paintBadge(QPainter& p, bool lock) const;

  QString videoPath_;
  bool single_;
  bool secured_;
  bool revealed_;

  std::unique_ptr<MediaPlayer> controller_;
  bool isPlaying_ = false;
  bool isInitialized_ = false;
  bool initializing_ = false;
  bool ended_ = false;
  std::optional<QString> thumbnailPath_;
  QImage thumbnail_;
  QImage thumbnailBlurred_;
  bool thumbnailUnreadable_ = false;

  QVideoSink* sink_ = nullptr;
  QImage frame_;
  QPixmap veilCache_;
  LongPressFilter* press_ = nullptr;
};
