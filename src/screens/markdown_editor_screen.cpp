/*
 * Shows a placeholder titled "Markdown editor"; closing it hands the onClose callback from the
 * stored fields to PlaceholderView::closeViewer.
 */
#include "screens/markdown_editor_screen.h"

#include "widgets/placeholder_view.h"

MarkdownEditorScreen::MarkdownEditorScreen(Fields fields, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)) {
  PlaceholderView::install(this, QStringLiteral("Markdown editor"), [this] { closeViewer(); });
}

void MarkdownEditorScreen::closeViewer() { PlaceholderView::closeViewer(this, fields_.onClose); }
