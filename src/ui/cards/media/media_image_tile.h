#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;

// One image of a memo card. The picture is decoded off the UI thread at the tile's size. Veiled,
// it is drawn only from pixels that were blurred in the worker, with a lock badge on top; until
// those exist it is a neutral box, never the plain picture. An unreadable file (or a path the data
// folder refuses) is a grey box with a broken-image icon; the gestures stay.
class MediaImageTile : public QWidget {
  Q_OBJECT
 public:
  // `absolutePath` none: the stored path was refused. `fixedSize` empty: a single image, as wide as
  // its parent lays it out and as high as its proportions give.
  MediaImageTile(std::optional<QString> absolutePath, QSize fixedSize, bool veiled, QWidget* parent = nullptr);

  static constexpr int kCornerRadius = 8;
  static constexpr int kSinglePlaceholderHeight = 200;
  static constexpr int kLongPressMs = 500;

  void setVeiled(bool veiled);
  bool isVeiled() const { return veiled_; }
  // True once the file was found unreadable.
  bool isBroken() const { return broken_; }
  // True when what is drawn now comes from decoded pixels (blurred when veiled).
  bool hasPicture() const { return !image_.isNull(); }
  // Whether the held pixels are the blurred form (tests: a veiled tile never holds plain ones).
  bool holdsBlurredPixels() const { return imageBlurred_; }

  // The single image's height for a width (placeholder height until the proportions are known).
  int heightForWidth(int width) const override;
  bool hasHeightForWidth() const override { return fixedSize_.isEmpty(); }
  QSize sizeHint() const override;

  std::function<void()> onTap;
  std::function<void(QPoint globalPos)> onLongPress;

 signals:
  void pictureChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void requestPicture();
  void paintPlaceholder(class QPainter& p, const QRectF& r, bool brokenIcon);

  std::optional<QString> path_;
  QSize fixedSize_;
  bool veiled_;
  bool broken_ = false;
  QImage image_;
  bool imageBlurred_ = false;
  int requestedWidth_ = 0;
  QSize sourceSize_;
  quint64 generation_ = 0;
  QTimer* longPress_;
  QPoint pressGlobal_;
  bool pressed_ = false;
  bool longPressFired_ = false;
};
