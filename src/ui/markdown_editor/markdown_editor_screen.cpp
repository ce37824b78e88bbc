#include "ui/markdown_editor/markdown_editor_screen.h"

#include "ui/kit/placeholder_view.h"

MarkdownEditorScreen::MarkdownEditorScreen(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
  PlaceholderView::install(this, QStringLiteral("Markdown editor"), [this] { closeViewer(); });
}

void MarkdownEditorScreen::closeViewer() { PlaceholderView::closeViewer(this, fields_.onClose); }
