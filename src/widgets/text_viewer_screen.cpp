/*
 * Placeholder text viewer: it stores the file path and the close callback, and both the
 * placeholder's close action and closeViewer go through PlaceholderView::closeViewer.
 */
#include "widgets/text_viewer_screen.h"

#include "widgets/placeholder_view.h"

TextViewerScreen::TextViewerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  PlaceholderView::install(this, QStringLiteral("Text viewer"), [this] { closeViewer(); });
}

void TextViewerScreen::closeViewer() { PlaceholderView::closeViewer(this, onClose_); }
