#include "ui/viewers/audio_player_screen.h"

#include "ui/kit/placeholder_view.h"

AudioPlayerScreen::AudioPlayerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  PlaceholderView::install(this, QStringLiteral("Audio player"), [this] { closeViewer(); });
}

void AudioPlayerScreen::closeViewer() { PlaceholderView::closeViewer(this, onClose_); }
