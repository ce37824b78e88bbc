#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

// The image viewer over `imagePaths`, opened at `initialIndex`. Without `onClose` it is a
// pushed page; in the side panel its close control calls `onClose`.
class ImageViewerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ImageViewerScreen(QStringList imagePaths, int initialIndex = 0, std::function<void()> onClose = {},
                             QWidget* parent = nullptr);

  const QStringList& imagePaths() const { return imagePaths_; }
  int initialIndex() const { return initialIndex_; }
  bool hasOnClose() const { return static_cast<bool>(onClose_); }
  void closeViewer();

 private:
  QStringList imagePaths_;
  int initialIndex_ = 0;
  std::function<void()> onClose_;
};
