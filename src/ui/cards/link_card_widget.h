#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/links/link_preview_data.h"

class MemoCardState;
class QVBoxLayout;

// One link card of a memo card, for one URL of the memo's link cards: the host and a progress
// circle while the preview loads, then the preview's image, title, description and domain.
// A tap opens the URL (http and https only); a long press (or the context menu) offers Copy URL.
// It reads the memo, the revealed things and the callbacks from the card's state; the preview
// fetch is the card's, so cards of one URL share one fetch.
class LinkCardWidget : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;
  static constexpr int kImageHeight = 160;

  explicit LinkCardWidget(MemoCardState* card, const QString& url, QWidget* parent = nullptr);

  const QString& url() const { return url_; }
  // The URL's host when it parses, else the whole URL.
  static QString hostOf(const QString& url);
  bool isLoading() const { return loading_; }
  const LinkPreviewData& preview() const { return preview_; }
  const QImage& image() const { return image_; }
  // The preview named an image whose fetch has not finished yet.
  bool isImagePending() const { return imagePending_; }

  // The Copy URL sheet.
  void showMenu();

 signals:
  // The preview (and, when it names one, the attempt at its image) has arrived.
  void previewShown();
  void imageShown();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void showWaiting();
  void showPreview();
  void clearContent();
  void openUrl();

  MemoCardState* card_;
  QString url_;
  QString host_;
  bool loading_ = true;
  LinkPreviewData preview_;
  QImage image_;
  QVBoxLayout* column_ = nullptr;
  QWidget* imageView_ = nullptr;
  QFutureWatcher<LinkPreviewData> previewWatcher_;
  QFutureWatcher<QImage> imageWatcher_;
  QTimer longPress_;
  bool longPressed_ = false;
  bool imagePending_ = false;
};
