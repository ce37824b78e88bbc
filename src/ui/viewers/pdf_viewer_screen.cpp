#include "ui/viewers/pdf_viewer_screen.h"

#include "ui/kit/placeholder_view.h"

PdfViewerScreen::PdfViewerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  PlaceholderView::install(this, QStringLiteral("PDF viewer"), [this] { closeViewer(); });
}

void PdfViewerScreen::closeViewer() { PlaceholderView::closeViewer(this, onClose_); }
