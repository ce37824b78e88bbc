#pragma once

#include <QPointer>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "core/text/markdown_document.h"
#include "ui/markdown_editor/block_text_mapping.h"
#include "ui/markdown_editor/cjk_composing_interceptor.h"
#include "ui/markdown_editor/slash_menu.h"


// The block editor of a markdown document: one rich-text view whose blocks are the document's
// blocks (headings, lists with clickable check boxes, quotes, code blocks with their language
// label, tables, dividers, images from local files).
//
// Typing: "/" opens the slash menu (filtered by what follows it); "# " to "###### ", "- ", "* ",
// "1. ", "[] ", "[x] ", "> " at the start of a paragraph turn it into that block; "```" makes a
// code block and "---" a divider; "**bold**", "`code`" and "~~gone~~" style their text. Commands:
// Ctrl+B, Ctrl+I, Ctrl+E (code), Ctrl+Shift+S (strikethrough), Ctrl+Enter (tick a to-do),
// Tab and Shift+Tab (nest and un-nest a list item). Enter continues a list and leaves it from an
// empty item; Backspace at the start of a block makes it a paragraph.
//
// While an input method composes (Korean), the editor's own reactions wait: nothing moves the
// caret, restyles the block or opens the menu until the composition is committed.
class MarkdownBlockEditor : public QTextEdit {
  Q_OBJECT
 public:
  explicit MarkdownBlockEditor(QWidget* parent = nullptr);
  ~MarkdownBlockEditor() override;

  void loadDocument(const BlockDocument& document);
  // The rich-text form of a document, built on any thread (a worker for large files) and shown
  // with adoptDocument on the UI thread. With `readBack`, also what blockDocument() will answer
  // for it, read on the building thread (the document belongs to the UI thread afterwards).
  static std::shared_ptr<QTextDocument> buildDocument(const BlockDocument& document, const BlockTextMapping::Style& style,
                                                      const BlockTextMapping::ImageProvider& images,
                                                      BlockDocument* readBack = nullptr);
  void adoptDocument(std::shared_ptr<QTextDocument> document);
  BlockDocument blockDocument() const;

  // Relative image paths are resolved against this folder (the markdown file's own).
  void setDocumentFolder(const QString& folder) { folder_ = folder; }
  void setReadOnlyMode(bool readOnly);
  bool readOnlyMode() const { return readOnly_; }

  // The input-method guard (registered once the document has loaded).
  void registerCjkInterceptor();
  void unregisterCjkInterceptor();
  CjkComposingInterceptor* cjkInterceptor() const { return interceptor_; }
  // Set while an input method composes: the editor leaves caret and selection alone.
  void setSelectionSyncSuppressed(bool suppressed) { selectionSyncSuppressed_ = suppressed; }
  bool selectionSyncSuppressed() const { return selectionSyncSuppressed_; }

  // The slash menu.
  bool slashMenuVisible() const;
  QList<SlashMenuItem> slashMenuItems() const;
  void chooseSlashItem(int index);
  void closeSlashMenu();
  SlashMenuPopup* slashMenu() const { return menu_; }

  // The slash menu's insertion: an empty text block under the caret becomes `node`; otherwise
  // `node` goes after the caret's block. The caret moves to the new block. Nothing happens
  // with a selection.
  void insertNodeAfterSelection(const BlockNode& node);
  void toggleTodo(const QTextBlock& block);

  // The file an image item asks for (tests replace the dialog); empty: cancelled.
  static void setImagePickerForTest(std::function<QString()> picker);

  const BlockTextMapping::Style& blockStyle() const { return style_; }
  BlockTextMapping::ImageProvider imageProvider() const;

  // The placeholders: an empty paragraph under the caret shows "/", an empty code block
  // "Enter code here...".
  static QString codePlaceholder() { return QStringLiteral("Enter code here..."); }
  static QString paragraphPlaceholder() { return QStringLiteral("/"); }

 signals:
  void edited();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  void applyTheme();
  bool handleEnter(QKeyEvent* event);
  bool handleBackspace();
  bool handleTab(bool back);
  void afterTyped(const QString& text);
  bool applyBlockShortcut();
  bool applyInlineShortcut(QChar typed);
  void toggleCharStyle(int which);
  void ensureEditableBlock();
  void onCursorMoved();
  void refreshSlashMenu();
  void placeSlashMenu();
  QTextCursor blockAfter(const QTextCursor& at);

  BlockTextMapping::Style style_;
  QString folder_;
  bool readOnly_ = false;
  bool selectionSyncSuppressed_ = false;
  QPointer<CjkComposingInterceptor> interceptor_;
  std::shared_ptr<QTextDocument> shown_;
  QMetaObject::Connection edits_;
  SlashMenuPopup* menu_ = nullptr;
  int slashPosition_ = -1;
};
