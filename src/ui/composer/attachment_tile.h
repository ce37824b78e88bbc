#pragma once

#include <QImage>
#include <QWidget>

#include "core/media/composer_media_item.h"

class QTimer;

// One 80 x 80 tile of the composer's attachment strip: the image itself (scaled to cover), a
// video-camera or note icon, or a file's icon and name; blurred under a lock when secured. A close
// badge sits at the top right; holding the tile down (500 ms) asks to toggle its secured mark.
class AttachmentTile : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 80;
  static constexpr int kLongPressMs = 500;
  static constexpr double kBlurSigma = 8.0;

  AttachmentTile(const ComposerMediaItem& item, bool secured, QWidget* parent = nullptr);

  const ComposerMediaItem& item() const { return item_; }
  bool isSecured() const { return secured_; }
  // Draws the tile plain or blurred under a lock from now on.
  void setSecured(bool secured);
  // An image tile whose file could not be loaded (drawn as a grey tile with a broken image).
  bool isBroken() const { return broken_; }
  // Whether an image tile's picture has been decoded (or found broken); always true for others.
  bool isLoaded() const { return loaded_; }
  // The file name shown on a file tile: the base name without its import prefix ("^\d+_").
  static QString displayFileName(const QString& storedPath);

  QRect closeBadgeRect() const;

 signals:
  void closeClicked();
  void longPressed();

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void loadImage();
  bool isImage() const;
  void paintContent(QPainter& p) const;
  const QImage& veiledLayer();

  ComposerMediaItem item_;
  bool secured_ = false;
  bool broken_ = false;
  bool loaded_ = true;
  QImage image_;  // cover-fitted to the tile; the blurred form when secured
  QImage veiledLayer_;
  quint64 loadGeneration_ = 0;
  QTimer* pressTimer_ = nullptr;
  bool longPressFired_ = false;
};
