/*
 * Builds the panel's single viewer from a content record and draws a 1-px line along its left
 * edge. The constructor asks makeViewer for a widget matching the record's type, reparents it
 * under the panel and adds it to a horizontal layout whose 1-px left margin keeps the viewer off
 * the line.
 */
#include "ui/home/side_panel_widget.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/markdown_editor/markdown_editor_screen.h"
#include "ui/viewers/audio_player_screen.h"
#include "ui/kit/app_theme.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/viewers/pdf_viewer_screen.h"
#include "ui/viewers/text_viewer_screen.h"
#include "ui/viewers/video_player_screen.h"

SidePanelWidget::SidePanelWidget(SidePanelContentPtr content, std::function<void()> onClose,
                                 std::function<void()> onSaved, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 0, 0, 0);  // room for the line
  layout->setSpacing(0);
  // With null content the panel stays empty and viewer_ remains nullptr.
  if (content_) {
    viewer_ = makeViewer(*content_, std::move(onClose), std::move(onSaved));
    viewer_->setParent(this);
    layout->addWidget(viewer_);
  }
}

QWidget* SidePanelWidget::makeViewer(const SidePanelContent& c, std::function<void()> onClose,
                                     std::function<void()> onSaved) {
  switch (c.type) {
    case SidePanelType::image:
      // With no initialIndex the viewer opens at the first image.
      return new ImageViewerScreen(c.imagePaths, c.initialIndex.value_or(0), std::move(onClose));
    case SidePanelType::video:
      return new VideoPlayerScreen(c.videoPath, std::move(onClose));
    case SidePanelType::pdf:
      return new PdfViewerScreen(c.filePath, std::move(onClose));
    case SidePanelType::text:
      return new TextViewerScreen(c.filePath, std::move(onClose));
    case SidePanelType::audio:
      return new AudioPlayerScreen(c.audioPath, std::move(onClose));
    case SidePanelType::markdown: {
      MarkdownEditorScreen::Fields f;
      f.filePath = c.filePath;
      // Only the markdown editor receives onSaved; every other type drops it.
      f.readOnly = false;
      f.onClose = std::move(onClose);
      f.editingMemo = c.memo;
      f.onSaved = std::move(onSaved);
      return new MarkdownEditorScreen(std::move(f));
    }
  }
  // Reached for a type value that no case handles; an empty widget keeps viewer_ from being null.
  return new QWidget();
}

void SidePanelWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, 1, height()), AppTheme::current().onSurface);
}
