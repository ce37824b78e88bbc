#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The video at the stored path `filePath` (relative to the data folder; resolved by the viewer).
// Without `onClose` it is a pushed page and its close control pops the page; hosted in the
// side panel its close control calls `onClose`.
class VideoPlayerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit VideoPlayerScreen(QString filePath, std::function<void()> onClose = {}, QWidget* parent = nullptr);

  const QString& filePath() const { return filePath_; }
  bool hasOnClose() const { return static_cast<bool>(onClose_); }
  // What the close control does.
  void closeViewer();

 private:
  QString filePath_;
  std::function<void()> onClose_;
};
