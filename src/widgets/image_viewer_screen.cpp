/*
 * Holds the image paths, start index and close callback. The visible content is installed by
 * `PlaceholderView`, and both its close control and `closeViewer` go through
 * `PlaceholderView::closeViewer`.
 */
#include "widgets/image_viewer_screen.h"

#include "widgets/placeholder_view.h"

ImageViewerScreen::ImageViewerScreen(QStringList imagePaths, int initialIndex, std::function<void()> onClose,
                                     QWidget* parent)
    : QWidget(parent), imagePaths_(std::move(imagePaths)), initialIndex_(initialIndex), onClose_(std::move(onClose)) {
  PlaceholderView::install(this, QStringLiteral("Image viewer"), [this] { closeViewer(); });
}

void ImageViewerScreen::closeViewer() { PlaceholderView::closeViewer(this, onClose_); }
