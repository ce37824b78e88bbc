#include "ui/viewers/video_player_screen.h"

#include "ui/kit/placeholder_view.h"

VideoPlayerScreen::VideoPlayerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  PlaceholderView::install(this, QStringLiteral("Video player"), [this] { closeViewer(); });
}

void VideoPlayerScreen::closeViewer() { PlaceholderView::closeViewer(this, onClose_); }
