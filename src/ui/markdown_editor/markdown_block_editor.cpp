/*
 * Hosts the block editor: a QTextEdit whose document is built from a BlockDocument through
 * BlockTextMapping and read back the same way. Keys, input-method commits, mouse clicks and pastes
 * are looked at first. Markdown-like marks typed at a block's start or end restyle blocks and
 * runs. A "/" opens a filtered slash menu whose choice replaces the typed query with a new block.
 * Reactions to typing and caret moves are skipped while selectionSyncSuppressed_ is set, which the
 * CJK interceptor toggles during a composition. Painting draws code block boxes, quote bars and
 * placeholders before QTextEdit draws the text over them.
 */
#include "ui/markdown_editor/markdown_block_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include "ui/cards/memo_text_view.h"
#include "ui/kit/app_theme.h"
#include "ui/l10n/app_localizations.h"
#include "ui/markdown_editor/cjk_composing_interceptor.h"
#include "ui/markdown_editor/code_block_style.h"
#include "ui/viewers/viewer_markdown_document.h"

namespace {

// Files larger than 32 × 1024 × 1024 = 33,554,432 bytes are not decoded; they get the not-found
// placeholder instead.
constexpr qint64 kMaxImageBytes = 32LL * 1024 * 1024;
// Wider images are scaled down to this width, keeping their aspect ratio: 1280×960 is read as
// 640×480.
constexpr int kMaxImageWidth = 640;

// One process-wide picker; when set through setImagePickerForTest, the slash menu's image item
// uses it instead of the file dialog, and an empty result cancels.
std::function<QString()>& imagePicker() {
  static std::function<QString()> p;
  return p;
}

enum CharStyle { styleBold, styleItalic, styleStrike, styleCode };

// Draws a 360×64 dashed, rounded card with the message on one line, elided to fit 336 px (the
// width minus 12 px padding per side).
QImage placeholderImage(const QString& text, const ThemeColors& c) {
  QImage img(360, 64, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.outline, 1, Qt::DashLine));
  p.setBrush(c.surfaceContainerHighest);
  p.drawRoundedRect(QRectF(0.5, 0.5, img.width() - 1, img.height() - 1), 8, 8);
  p.setPen(c.onSurfaceVariant);
  p.drawText(img.rect().adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             p.fontMetrics().elidedText(text, Qt::ElideRight, img.width() - 24));
  return img;
}

// Kinds whose block holds editable text: everything except code, divider, image and table, so an
// empty one may be reused by an inserted node.
bool isTextKind(const QString& kind) {
  return kind != QLatin1String(BlockType::code) && kind != QLatin1String(BlockType::divider) &&
         kind != QLatin1String(BlockType::image) && kind != QLatin1String(BlockType::table);
}

bool inTable(const QTextCursor& c) { return c.currentTable() != nullptr; }

}  // namespace

// Rich text is refused so pastes come through insertFromMimeData as plain text; the style is set
// before any document is built, and a blank document is loaded last so the editor always has one.
MarkdownBlockEditor::MarkdownBlockEditor(QWidget* parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("markdownBlockEditor"));
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setViewportMargins(40, 8, 40, 8);
  setTabChangesFocus(false);
  applyTheme();
  menu_ = new SlashMenuPopup(this);
  menu_->hide();
  connect(menu_, &SlashMenuPopup::chosen, this, &MarkdownBlockEditor::chooseSlashItem);
  connect(this, &QTextEdit::cursorPositionChanged, this, &MarkdownBlockEditor::onCursorMoved);
  loadDocument(BlockDocument::blank());
}

MarkdownBlockEditor::~MarkdownBlockEditor() {
  // Stops the contentsChanged handler so swapping in an empty document below cannot emit edited().
  disconnect(edits_);
  // The shown document goes with its holder; the view lets go of it first. Letting go swaps in
  // an empty document, which is no change of the user's: listeners must not hear of it from an
  // editor that is half gone (nor may their connections outlive what they captured).
  QObject::disconnect(document(), nullptr, this, nullptr);
  const QSignalBlocker quiet(this);
  setDocument(nullptr);
}

std::shared_ptr<QTextDocument> MarkdownBlockEditor::buildDocument(const BlockDocument& document,
                                                                 const BlockTextMapping::Style& style,
                                                                 const BlockTextMapping::ImageProvider& images,
                                                                 BlockDocument* readBack) {
  // Indent width 28 is the same step paintEvent uses to place code boxes per depth level.
  auto* doc = new QTextDocument();
  doc->setDocumentMargin(0);
  doc->setIndentWidth(28);
  BlockTextMapping::fill(doc, document, style, images);
  // Optional read-back of the freshly filled document, letting a caller compare it with the input.
  if (readBack) *readBack = BlockTextMapping::read(doc);
  return ViewerMarkdownDocument::handOver(doc);
}

void MarkdownBlockEditor::adoptDocument(std::shared_ptr<QTextDocument> doc) {
  // A null document is ignored and the current one stays shown.
  if (!doc) return;
  // The slash position refers to the old document, so the menu is closed before the swap.
  closeSlashMenu();
  disconnect(edits_);
  setDocument(doc.get());
  shown_ = std::move(doc);  // the one shown before goes now that the view no longer uses it
  // Only the shown document is watched: the previous connection was dropped above, so each edit
  // emits edited() once.
  edits_ = connect(document(), &QTextDocument::contentsChanged, this, [this] {
    viewport()->update();
    emit edited();
  });
  QTextCursor c(document());
  c.movePosition(QTextCursor::Start);
  setTextCursor(c);
  viewport()->update();
}

void MarkdownBlockEditor::applyTheme() {
  const ThemeColors& c = AppTheme::current();
  // Copies the widget font so body text follows its family; only the size is pinned.
  style_.base = font();
  style_.base.setPointSizeF(12);  // 16 px
  style_.text = c.onSurface;
  style_.link = c.dark ? QColor(0x90, 0xca, 0xf9) : QColor(0x42, 0xa5, 0xf5);
  style_.inlineCodeBackground = c.dark ? QColor(0x42, 0x42, 0x42) : QColor(0xee, 0xee, 0xee);
  style_.codeText = CodeBlockStyle::forTheme(c.dark).textColor;
  style_.rawText = c.onSurfaceVariant;
  QPalette pal = palette();
  pal.setColor(QPalette::Base, c.surface);
  pal.setColor(QPalette::Text, c.onSurface);
  // Selection is the primary color at alpha 77 of 255 (about 30%), so text under it keeps its
  // normal color and stays readable.
  pal.setColor(QPalette::Highlight, QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 77));
  pal.setColor(QPalette::HighlightedText, c.onSurface);
  setPalette(pal);
  viewport()->setPalette(pal);
  setCursorWidth(2);
}

void MarkdownBlockEditor::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) viewport()->update();
  QTextEdit::changeEvent(event);
}

BlockTextMapping::ImageProvider MarkdownBlockEditor::imageProvider() const {
  // The folder is copied into the lambda so the provider does not reach back into the editor when
  // it runs later.
  const QString folder = folder_;
  return [folder](const QString& url, const QString& alt) -> QImage {
    const ThemeColors& c = AppTheme::current();
    const AppLocalizations& t = AppLocalizations::of();
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    // Only files on this device are shown; an address on the web is never fetched.
    const bool drive = scheme.size() == 1;  // "C:/..." written by a Windows device
    if (!scheme.isEmpty() && scheme != QLatin1String("file") && !drive)
      return placeholderImage(t.remoteImageNotLoaded() + (alt.isEmpty() ? QString() : QStringLiteral(": ") + alt), c);
    // A file: URL becomes its local path; anything else, a drive path included, is used as
    // written.
    QString path = scheme == QLatin1String("file") ? u.toLocalFile() : url;
    // Relative paths are taken relative to folder_ when one is set.
    if (QDir::isRelativePath(path) && !folder.isEmpty()) path = QDir(folder).filePath(path);
    const QFileInfo fi(path);
    // Empty paths, non-files and files over the byte cap get the not-found placeholder, with the
    // alt text appended when there is one.
    if (path.isEmpty() || !fi.isFile() || fi.size() > kMaxImageBytes)
      return placeholderImage(t.imageNotFound() + (alt.isEmpty() ? QString() : QStringLiteral(": ") + alt), c);
    QImageReader reader(fi.absoluteFilePath());
    // Applies the file's orientation metadata so rotated photos show upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // When the reader cannot tell the size, no scaling is asked for and the image is read at full
    // size; max(1, …) keeps the division away from zero.
    if (size.isValid() && size.width() > kMaxImageWidth)
      reader.setScaledSize(QSize(kMaxImageWidth, size.height() * kMaxImageWidth / std::max(1, size.width())));
    const QImage img = reader.read();
    // A decoding failure gets the placeholder without the alt text.
    if (img.isNull()) return placeholderImage(t.imageNotFound(), c);
    return img;
  };
}

void MarkdownBlockEditor::loadDocument(const BlockDocument& document) {
  adoptDocument(buildDocument(document, style_, imageProvider()));
}

BlockDocument MarkdownBlockEditor::blockDocument() const { return BlockTextMapping::read(document()); }

void MarkdownBlockEditor::setReadOnlyMode(bool readOnly) {
  readOnly_ = readOnly;
  setReadOnly(readOnly);
  // Read-only still allows clicking links and selecting; readOnly_ is what the key, mouse and
  // insert handlers check.
  setTextInteractionFlags(readOnly ? Qt::TextBrowserInteraction : Qt::TextEditorInteraction);
}

void MarkdownBlockEditor::registerCjkInterceptor() {
  // Registering twice still installs one interceptor.
  if (interceptor_) return;
  interceptor_ = new CjkComposingInterceptor(this);
  // The filter sits on the editor widget itself, so it sees input-method events before
  // inputMethodEvent does.
  installEventFilter(interceptor_);
}

void MarkdownBlockEditor::unregisterCjkInterceptor() {
  if (!interceptor_) return;
  removeEventFilter(interceptor_);
  delete interceptor_.data();
  interceptor_ = nullptr;
  // Cleared so reactions to typing and caret moves resume even if a composition was in progress.
  selectionSyncSuppressed_ = false;
}

void MarkdownBlockEditor::setImagePickerForTest(std::function<QString()> picker) { imagePicker() = std::move(picker); }

// --- Keys ------------------------------------------------------------------------------------------

void MarkdownBlockEditor::keyPressEvent(QKeyEvent* event) {
  // In read-only mode no shortcut applies; QTextEdit handles navigation and copying.
  if (readOnly_) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  // While the slash menu is shown, arrows move its highlight and Enter, Return or Tab choose;
  // other keys type into the query, which refreshSlashMenu filters again.
  if (menu_->isVisible()) {
    switch (event->key()) {
      case Qt::Key_Up:
        menu_->step(-1);
        return;
      case Qt::Key_Down:
        menu_->step(1);
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
        chooseSlashItem(menu_->currentIndex());
        return;
      case Qt::Key_Escape:
        closeSlashMenu();
        return;
      default:
        break;
    }
  }
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool ctrl = mods & Qt::ControlModifier;
  // Ctrl together with Alt is left alone, so characters some systems report as Ctrl+Alt still
  // type.
  if (ctrl && !(mods & Qt::AltModifier)) {
    switch (event->key()) {
      case Qt::Key_B: toggleCharStyle(styleBold); return;
      case Qt::Key_I: toggleCharStyle(styleItalic); return;
      case Qt::Key_E: toggleCharStyle(styleCode); return;
      case Qt::Key_S:
        // Plain Ctrl+S is not taken here; only Ctrl+Shift+S toggles strikethrough.
        if (mods & Qt::ShiftModifier) {
          toggleCharStyle(styleStrike);
          return;
        }
        break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Ctrl+Enter in a to-do item flips its check box instead of splitting the item.
        if (BlockTextMapping::kindOf(textCursor().block()) == QLatin1String(BlockType::todoList)) {
          toggleTodo(textCursor().block());
          return;
        }
        break;
      default:
        break;
    }
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Shift+Enter skips handleEnter and reaches QTextEdit, which breaks the line inside the
      // block.
      if (!(mods & Qt::ShiftModifier) && handleEnter(event)) return;
      break;
    case Qt::Key_Backspace:
      if (handleBackspace()) return;
      break;
    case Qt::Key_Tab:
      if (handleTab(false)) return;
      break;
    case Qt::Key_Backtab:
      if (handleTab(true)) return;
      break;
    default:
      break;
  }
  const QString text = event->text();
  // Runs before the default insert, so a character typed while the caret sits on a divider or
  // image lands in a new paragraph after it.
  if (!text.isEmpty() && text.at(0).isPrint()) ensureEditableBlock();
  QTextEdit::keyPressEvent(event);
  // Runs after the insert, so the typed character is already in the text the shortcut patterns
  // look at.
  if (!text.isEmpty() && text.at(0).isPrint()) afterTyped(text);
}

void MarkdownBlockEditor::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  // A commit made while the caret is on a divider or image goes into a new paragraph after it, as
  // typed keys do.
  if (!commit.isEmpty()) ensureEditableBlock();
  QTextEdit::inputMethodEvent(event);
  // Committed text gets the same reactions as typed keys once nothing is being composed.
  if (!commit.isEmpty() && event->preeditString().isEmpty() && !selectionSyncSuppressed_) afterTyped(commit);
}

void MarkdownBlockEditor::afterTyped(const QString& text) {
  // Nothing reacts while a composition is guarded, so the caret and the block under the input
  // method stay untouched.
  if (selectionSyncSuppressed_ || text.isEmpty()) return;
  const QChar last = text.back();
  if (last == QLatin1Char('/')) {
    const QTextCursor c = textCursor();
    if (!BlockTextMapping::isCodeBlock(c.block())) {
      // Remembers the slash's own position, one before the caret; refreshSlashMenu reads the query
      // from the text after it.
      slashPosition_ = c.position() - 1;
      refreshSlashMenu();
    }
    return;
  }
  // A space can finish a prefix such as "## " or "1. ".
  if (last == QLatin1Char(' ') && applyBlockShortcut()) return;
  // A backtick or hyphen can finish "```" or "---"; if no block shortcut fits, a backtick still
  // goes on to the inline check below.
  if (last == QLatin1Char('`') || last == QLatin1Char('-')) {
    if (applyBlockShortcut()) return;
  }
  if (last == QLatin1Char('*') || last == QLatin1Char('`') || last == QLatin1Char('~')) applyInlineShortcut(last);
}

bool MarkdownBlockEditor::applyBlockShortcut() {
  QTextCursor c = textCursor();
  // Only a bare caret outside tables, in a plain non-raw paragraph, can trigger a block shortcut.
  if (c.hasSelection() || inTable(c)) return false;
  const QTextBlock block = c.block();
  if (BlockTextMapping::kindOf(block) != QLatin1String(BlockType::paragraph) ||
      block.blockFormat().property(BlockTextMapping::raw).toBool())
    return false;
  const int offset = c.position() - block.position();
  // The patterns are anchored at both ends, so the whole text before the caret must be the prefix;
  // text after the caret stays and becomes the block's content.
  const QString before = block.text().left(offset);
  static const QRegularExpression heading(QStringLiteral("^(#{1,6}) $"));
  // At most nine digits, so toInt cannot overflow; "12. " gives a numbered item starting at 12.
  static const QRegularExpression numbered(QStringLiteral("^([0-9]{1,9})\\. $"));
  QString kind;
  QVariantMap attrs;
  if (const auto m = heading.match(before); m.hasMatch()) {
    kind = QString::fromLatin1(BlockType::heading);
    // The count of '#' is the level: "### " gives level 3.
    attrs.insert(QStringLiteral("level"), m.captured(1).size());
  } else if (before == QLatin1String("- ") || before == QLatin1String("* ") || before == QLatin1String("+ ")) {
    kind = QString::fromLatin1(BlockType::bulletedList);
  } else if (const auto n = numbered.match(before); n.hasMatch()) {
    kind = QString::fromLatin1(BlockType::numberedList);
    attrs.insert(QStringLiteral("number"), n.captured(1).toInt());
  } else if (before == QLatin1String("[] ") || before == QLatin1String("[ ] ")) {
    kind = QString::fromLatin1(BlockType::todoList);
    attrs.insert(QStringLiteral("checked"), false);
  } else if (before == QLatin1String("[x] ") || before == QLatin1String("[X] ")) {
    kind = QString::fromLatin1(BlockType::todoList);
    attrs.insert(QStringLiteral("checked"), true);
  } else if (before == QLatin1String("> ") || before == QLatin1String("\" ")) {
    kind = QString::fromLatin1(BlockType::quote);
  } else if ((before == QLatin1String("```") || before == QLatin1String("---")) && block.text() == before) {
    // The marks go and the block they made takes the line.
    c.beginEditBlock();
    c.movePosition(QTextCursor::StartOfBlock);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.endEditBlock();
    setTextCursor(c);
    // Here the whole line must be the marks, since the line is replaced rather than restyled; the
    // emptied paragraph is the one insertNodeAfterSelection then reuses.
    BlockNode made = BlockNode::code(QString(), QString());
    if (before == QLatin1String("---")) made = BlockNode{QString::fromLatin1(BlockType::divider), {}, std::nullopt, {}};
    insertNodeAfterSelection(made);
    return true;
  }
  // No pattern matched: the typed character stays as text.
  if (kind.isEmpty()) return false;
  // Removing the prefix and changing the block share one edit block, so one undo brings the typed
  // marks back.
  c.beginEditBlock();
  c.setPosition(block.position());
  c.setPosition(block.position() + offset, QTextCursor::KeepAnchor);
  c.removeSelectedText();
  BlockTextMapping::setBlockKind(c, kind, attrs, style_);
  c.endEditBlock();
  setTextCursor(c);
  return true;
}

bool MarkdownBlockEditor::applyInlineShortcut(QChar typed) {
  QTextCursor c = textCursor();
  if (c.hasSelection() || BlockTextMapping::isCodeBlock(c.block())) return false;
  const QTextBlock block = c.block();
  const int offset = c.position() - block.position();
  const QString before = block.text().left(offset);
  // Each pattern must end at the caret and cannot cross a line separator (U+2028), so a run never
  // spans lines inside a block.
  static const QRegularExpression bold(QStringLiteral("\\*\\*([^*\\x{2028}]+)\\*\\*$"));
  static const QRegularExpression code(QStringLiteral("`([^`\\x{2028}]+)`$"));
  static const QRegularExpression strike(QStringLiteral("~~([^~\\x{2028}]+)~~$"));
  const QRegularExpression& re = typed == QLatin1Char('*') ? bold : typed == QLatin1Char('`') ? code : strike;
  const QRegularExpressionMatch m = re.match(before);
  if (!m.hasMatch()) return false;
  // Example: before = "say **hi**" matches from offset 4 with inner "hi"; the span from 4 to the
  // caret at 10 is replaced by "hi" in bold.
  const int start = block.position() + static_cast<int>(m.capturedStart(0));
  const QString inner = m.captured(1);
  c.beginEditBlock();
  c.setPosition(start);
  c.setPosition(block.position() + offset, QTextCursor::KeepAnchor);
  QTextCharFormat f = c.charFormat();
  // The run keeps the styles already on the matched text, read from the selection's format, and
  // adds the new one.
  TextRun run = BlockTextMapping::runOf(inner, f);
  if (typed == QLatin1Char('*')) run.bold = true;
  else if (typed == QLatin1Char('`')) run.code = true;
  else run.strikethrough = true;
  // Passing the heading level keeps the run at the heading's font size.
  const int level = block.blockFormat().headingLevel();
  c.insertText(inner, BlockTextMapping::runFormat(run, style_, level));
  // Resets the caret's format so the next typed characters are plain, not part of the new run.
  c.setCharFormat(BlockTextMapping::plainFormat(style_, level));
  c.endEditBlock();
  setTextCursor(c);
  return true;
}

void MarkdownBlockEditor::toggleCharStyle(int which) {
  QTextCursor c = textCursor();
  const QTextCharFormat current = c.charFormat();
  QTextCharFormat f;
  switch (which) {
    case styleBold:
      // In a heading, turning bold off returns to DemiBold rather than Normal.
      f.setFontWeight(current.fontWeight() >= QFont::Bold ? (c.blockFormat().headingLevel() > 0 ? QFont::DemiBold : QFont::Normal)
                                                          : QFont::Bold);
      break;
    case styleItalic:
      f.setFontItalic(!current.fontItalic());
      break;
    case styleStrike:
      f.setFontStrikeOut(!current.fontStrikeOut());
      break;
    case styleCode: {
      // Inline code is toggled through the whole run format, which is set rather than merged so
      // the code styling goes entirely when turned off; the property is then stored as false
      // explicitly.
      const bool on = !current.property(BlockTextMapping::codeRun).toBool();
      TextRun r = BlockTextMapping::runOf(QString(), current);
      r.code = on;
      f = BlockTextMapping::runFormat(r, style_, c.blockFormat().headingLevel());
      if (!on) f.setProperty(BlockTextMapping::codeRun, false);
      c.setCharFormat(f);
      setTextCursor(c);
      return;
    }
    default:
      return;
  }
  // Merging applies to the selection, and mergeCurrentCharFormat to what is typed next when
  // nothing is selected.
  c.mergeCharFormat(f);
  mergeCurrentCharFormat(f);
}

bool MarkdownBlockEditor::handleEnter(QKeyEvent* event) {
  QTextCursor c = textCursor();
  const QTextBlock block = c.block();
  // Enter in a table cell is left to QTextEdit.
  if (inTable(c)) return false;
  const QString kind = BlockTextMapping::kindOf(block);
  const int depth = BlockTextMapping::depthOf(block);
  if (kind == QLatin1String(BlockType::code)) {
    const QString text = block.text();
    const bool atEnd = c.position() == block.position() + text.size();
    // Example: text "a" plus a line separator with the caret at the end: the separator is removed
    // and the caret moves to a new paragraph after the block.
    if (atEnd && text.endsWith(QChar(QChar::LineSeparator))) {
      // Enter on an empty last line leaves the code block for a paragraph after it.
      c.beginEditBlock();
      c.deletePreviousChar();
      c.endEditBlock();
      setTextCursor(blockAfter(c));
      return true;
    }
    // A line of its own inside the one code block.
    c.insertText(QString(QChar(QChar::LineSeparator)));
    setTextCursor(c);
    return true;
  }
  if (BlockTextMapping::isListKind(kind)) {
    if (block.text().isEmpty()) {
      // Enter on an empty item leaves the list: one level out, or a paragraph at the top.
      c.beginEditBlock();
      if (depth > 0) BlockTextMapping::setDepth(c, depth - 1);
      else BlockTextMapping::setBlockKind(c, QString::fromLatin1(BlockType::paragraph), {}, style_);
      c.endEditBlock();
      setTextCursor(c);
      return true;
    }
    c.beginEditBlock();
    // QTextEdit's own Enter makes the new item, inside the same edit block so the marker change
    // below undoes with it.
    QTextEdit::keyPressEvent(event);
    QTextCursor after = textCursor();
    if (kind == QLatin1String(BlockType::todoList)) {
      // The new block copies the split block's format, marker included, so a new to-do item is
      // reset to unchecked.
      QTextBlockFormat f = after.blockFormat();
      f.setMarker(QTextBlockFormat::MarkerType::Unchecked);
      after.setBlockFormat(f);
    }
    c.endEditBlock();
    return true;
  }
  // Headings, quotes, dividers, images and paragraphs continue with a plain paragraph.
  c.beginEditBlock();
  // The new block copies the format of the block split, so it is reset to a plain paragraph; the
  // depth is kept.
  c.insertBlock();
  BlockTextMapping::setBlockKind(c, QString::fromLatin1(BlockType::paragraph), {}, style_);
  BlockTextMapping::setDepth(c, kind == QLatin1String(BlockType::quote) ? depth : depth);
  c.endEditBlock();
  setTextCursor(c);
  return true;
}

bool MarkdownBlockEditor::handleBackspace() {
  QTextCursor c = textCursor();
  if (c.hasSelection()) return false;
  const QTextBlock block = c.block();
  // Only at the very start of a block; elsewhere Backspace deletes a character as usual.
  if (c.position() != block.position()) return false;
  if (inTable(c)) return false;
  const QString kind = BlockTextMapping::kindOf(block);
  const int depth = BlockTextMapping::depthOf(block);
  // First step: any other kind, or a raw paragraph, becomes a plain paragraph, keeping its text.
  if (kind != QLatin1String(BlockType::paragraph) || block.blockFormat().property(BlockTextMapping::raw).toBool()) {
    c.beginEditBlock();
    BlockTextMapping::setBlockKind(c, QString::fromLatin1(BlockType::paragraph), {}, style_);
    c.endEditBlock();
    setTextCursor(c);
    return true;
  }
  // Second step: an indented paragraph moves one level out.
  if (depth > 0) {
    BlockTextMapping::setDepth(c, depth - 1);
    setTextCursor(c);
    return true;
  }
  const QTextBlock prev = block.previous();
  // A code block before is left to QTextEdit.
  if (prev.isValid() && !BlockTextMapping::isCodeBlock(prev)) {
    const QString prevKind = BlockTextMapping::kindOf(prev);
    if (prevKind == QLatin1String(BlockType::divider) || prevKind == QLatin1String(BlockType::image)) {
      // The divider or image before goes; the text stays where it is.
      QTextCursor del(prev);
      del.beginEditBlock();
      // The selection spans the previous block's content and the separator after it, so removing
      // it deletes that block and the caret's block moves up.
      del.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      del.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      del.removeSelectedText();
      del.endEditBlock();
      return true;
    }
  }
  // Otherwise QTextEdit joins this paragraph with the one before.
  return false;
}

bool MarkdownBlockEditor::handleTab(bool back) {
  QTextCursor c = textCursor();
  const QTextBlock block = c.block();
  if (BlockTextMapping::isCodeBlock(block) || inTable(c)) return false;
  const QString kind = BlockTextMapping::kindOf(block);
  // At top level outside a list, Tab goes on to QTextEdit while Shift+Tab is swallowed and does
  // nothing.
  if (!BlockTextMapping::isListKind(kind) && BlockTextMapping::depthOf(block) == 0) return !back ? false : true;
  const int depth = BlockTextMapping::depthOf(block);
  int maxDepth = 0;
  const QTextBlock prev = block.previous();
  if (prev.isValid()) {
    // A block can go at most one level deeper than the block before it, and only if that block can
    // hold children; with no block before, only depth 0 is allowed.
    maxDepth = BlockTextMapping::depthOf(prev) + (BlockTextMapping::canHoldChildren(BlockTextMapping::kindOf(prev)) ? 1 : 0);
  }
  // Example: the block before is a list item at depth 1, so maxDepth is 2; Tab at depth 1 gives 2,
  // and a second Tab stays at 2 and is swallowed.
  const int target = back ? depth - 1 : std::min(depth + 1, maxDepth);
  // Out of range or unchanged is still consumed, so no tab character is typed.
  if (target < 0 || target == depth) return true;
  c.beginEditBlock();
  BlockTextMapping::setDepth(c, target);
  c.endEditBlock();
  setTextCursor(c);
  return true;
}

// Typing into a divider or an image goes into a paragraph after it.
void MarkdownBlockEditor::ensureEditableBlock() {
  const QTextCursor c = textCursor();
  const QString kind = BlockTextMapping::kindOf(c.block());
  // Other blocks take the typed text where the caret is.
  if (kind != QLatin1String(BlockType::divider) && kind != QLatin1String(BlockType::image)) return;
  QTextCursor next = blockAfter(c);
  setTextCursor(next);
}

// Inserts a paragraph right after the cursor's block at that block's depth and returns a cursor in
// it; every call changes the document.
QTextCursor MarkdownBlockEditor::blockAfter(const QTextCursor& at) {
  QTextCursor c = at;
  c.beginEditBlock();
  c.movePosition(QTextCursor::EndOfBlock);
  c.insertBlock();
  BlockTextMapping::setBlockKind(c, QString::fromLatin1(BlockType::paragraph), {}, style_);
  BlockTextMapping::setDepth(c, BlockTextMapping::depthOf(at.block()));
  c.endEditBlock();
  return c;
}

void MarkdownBlockEditor::toggleTodo(const QTextBlock& block) {
  // Read-only views and non-to-do blocks ignore the toggle.
  if (readOnly_ || BlockTextMapping::kindOf(block) != QLatin1String(BlockType::todoList)) return;
  QTextCursor c(block);
  QTextBlockFormat f = block.blockFormat();
  f.setMarker(f.marker() == QTextBlockFormat::MarkerType::Checked ? QTextBlockFormat::MarkerType::Unchecked
                                                                  : QTextBlockFormat::MarkerType::Checked);
  // Only the marker changes; the item's text stays as it is.
  c.setBlockFormat(f);
}

// --- Mouse ------------------------------------------------------------------------------------------

void MarkdownBlockEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Viewport coordinates plus the scroll offsets give the document coordinates the layout's hit
    // test needs.
    const QPointF docPos = event->position() + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QTextBlock marked = document()->documentLayout()->blockWithMarkerAt(docPos);
    // A press on a check box flips it and is accepted, so the caret does not move there.
    if (marked.isValid() && marked.blockFormat().marker() != QTextBlockFormat::MarkerType::NoMarker) {
      toggleTodo(marked);
      event->accept();
      return;
    }
  }
  QTextEdit::mousePressEvent(event);
}

void MarkdownBlockEditor::mouseReleaseEvent(QMouseEvent* event) {
  // Links open on a plain click when read-only, and only on Ctrl+click while editing, so a plain
  // click still places the caret.
  if (event->button() == Qt::LeftButton && (readOnly_ || (event->modifiers() & Qt::ControlModifier))) {
    // A release that ends a selection opens nothing.
    const QString href = anchorAt(event->position().toPoint());
    // Links open only through the app's web address check.
    if (!href.isEmpty() && !textCursor().hasSelection()) MemoTextView::launchUrl(href);
  }
  QTextEdit::mouseReleaseEvent(event);
}

void MarkdownBlockEditor::insertFromMimeData(const QMimeData* source) {
  // Only plain text is taken; data without text is dropped.
  if (!source || !source->hasText()) return;
  QString text = source->text();
  // Windows line endings become single newlines so each break counts once.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QTextCursor c = textCursor();
  if (BlockTextMapping::isCodeBlock(c.block()) || inTable(c)) {
    // Code keeps its lines as lines of the one code block (a table cell as lines of its cell).
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  }
  // Outside code blocks and tables the newlines reach insertText unchanged and start new blocks.
  c.insertText(text);
}

// --- Slash menu ---------------------------------------------------------------------------------------

bool MarkdownBlockEditor::slashMenuVisible() const { return menu_->isVisible(); }

QList<SlashMenuItem> MarkdownBlockEditor::slashMenuItems() const { return menu_->items(); }

void MarkdownBlockEditor::closeSlashMenu() {
  // -1 marks that no slash query is open; refreshSlashMenu and chooseSlashItem check it.
  slashPosition_ = -1;
  if (menu_) menu_->hide();
}

void MarkdownBlockEditor::onCursorMoved() {
  // While a composition is in progress the caret belongs to the input method.
  if (selectionSyncSuppressed_) return;
  // Each caret move re-checks the open query, which closes the menu once the caret leaves it.
  if (slashPosition_ >= 0) refreshSlashMenu();
  viewport()->update();
}

void MarkdownBlockEditor::refreshSlashMenu() {
  if (slashPosition_ < 0) return;
  const QTextCursor c = textCursor();
  const QTextBlock block = c.block();
  const bool sameBlock = slashPosition_ >= block.position() && slashPosition_ < block.position() + block.length();
  // The query ends when the caret leaves the slash's block, moves to or before the slash, or the
  // slash itself is gone.
  if (!sameBlock || c.position() <= slashPosition_ || document()->characterAt(slashPosition_) != QLatin1Char('/')) {
    closeSlashMenu();
    return;
  }
  // Example: block at 10, slash at 12, caret at 15: mid(3, 2) takes the two characters between
  // slash and caret.
  const QString query = block.text().mid(slashPosition_ - block.position() + 1, c.position() - slashPosition_ - 1);
  const QList<SlashMenuItem> found = SlashMenu::filter(SlashMenu::items(), query);
  // No matching item closes the menu; typing on does not reopen it, since slashPosition_ is reset.
  if (found.isEmpty()) {
    closeSlashMenu();
    return;
  }
  menu_->setItems(found);
  placeSlashMenu();
  menu_->show();
  menu_->raise();
}

void MarkdownBlockEditor::placeSlashMenu() {
  const QRect caret = cursorRect();
  // Below the caret with a 4 px gap; when that would pass the editor's bottom it goes above the
  // caret, and x is clamped to keep it inside horizontally.
  QPoint at = viewport()->mapTo(this, caret.bottomLeft() + QPoint(0, 4));
  if (at.y() + menu_->height() > height()) at.setY(std::max(0, viewport()->mapTo(this, caret.topLeft()).y() - menu_->height() - 4));
  at.setX(std::clamp(at.x(), 0, std::max(0, width() - menu_->width())));
  menu_->QWidget::move(at);
}

void MarkdownBlockEditor::chooseSlashItem(int index) {
  const QList<SlashMenuItem> items = menu_->items();
  // A stale index or a closed query just closes the menu.
  if (index < 0 || index >= items.size() || slashPosition_ < 0) {
    closeSlashMenu();
    return;
  }
  const SlashMenuItem item = items[index];
  // The "/" and the filter text go before the item acts.
  QTextCursor c = textCursor();
  c.beginEditBlock();
  // Deletes from the slash to the caret, so the block is left as it was before the slash was
  // typed.
  c.setPosition(slashPosition_);
  c.setPosition(textCursor().position(), QTextCursor::KeepAnchor);
  c.removeSelectedText();
  c.endEditBlock();
  setTextCursor(c);
  closeSlashMenu();
  BlockNode node = item.block;
  if (node.is(BlockType::image)) {
    const QString path = imagePicker() ? imagePicker()()
                                       : QFileDialog::getOpenFileName(this, AppLocalizations::of(this).image(), {},
                                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    // Cancelling the picker ends here; the slash and query are already gone.
    if (path.isEmpty()) return;
    node.attributes.insert(QStringLiteral("url"), path);
    // The alt text is the file name without its last extension: "photo.v2.png" gives "photo.v2".
    node.attributes.insert(QStringLiteral("alt"), QFileInfo(path).completeBaseName());
  }
  insertNodeAfterSelection(node);
}

void MarkdownBlockEditor::insertNodeAfterSelection(const BlockNode& node) {
  QTextCursor c = textCursor();
  // Insertion needs a bare caret in an editable, non-code, non-table block; otherwise nothing
  // happens.
  if (c.hasSelection() || readOnly_) return;
  const QTextBlock block = c.block();
  if (BlockTextMapping::isCodeBlock(block) || inTable(c)) return;
  const QString kind = BlockTextMapping::kindOf(block);
  const int depth = BlockTextMapping::depthOf(block);
  QVariantMap attrs = node.attributes;
  const QString dir = block.blockFormat().property(BlockTextMapping::direction).toString();
  // The block's text direction carries over to the new block through its attributes.
  if (!dir.isEmpty()) attrs.insert(QStringLiteral("textDirection"), dir);
  // An empty text block is reused for the node instead of leaving an empty line above it.
  const bool replace = isTextKind(kind) && block.text().isEmpty();

  c.beginEditBlock();
  if (node.is(BlockType::table)) {
    // Removing from the previous block's end through the empty block's separator deletes the empty
    // block, so the table follows the previous block; with no previous block the empty one stays.
    if (replace && block.previous().isValid()) {
      // The empty block goes; the frame takes its place after the block before it.
      c.movePosition(QTextCursor::PreviousBlock);
      c.movePosition(QTextCursor::EndOfBlock);
      c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      c.removeSelectedText();
    } else {
      c.movePosition(QTextCursor::EndOfBlock);
    }
    BlockTextMapping::insertTable(c, node, depth, style_);
    // Steps back one block from where insertion left the cursor; if that lies in the table, the
    // caret goes to its first cell.
    c.movePosition(QTextCursor::PreviousBlock);
    if (QTextTable* t = c.currentTable()) c = t->cellAt(0, 0).firstCursorPosition();
    c.endEditBlock();
    setTextCursor(c);
    return;
  }
  // A non-empty block stays and the node goes into a new block after it.
  if (!replace) {
    c.movePosition(QTextCursor::EndOfBlock);
    c.insertBlock();
  }
  if (node.is(BlockType::divider) || node.is(BlockType::image)) {
    // The block is made a plain paragraph at the block's depth first, so no list or heading format
    // of a reused block stays on it.
    BlockTextMapping::setBlockKind(c, QString::fromLatin1(BlockType::paragraph), {}, style_);
    BlockTextMapping::setDepth(c, depth);
    if (node.is(BlockType::divider)) BlockTextMapping::insertDivider(c, depth);
    else BlockTextMapping::insertImage(c, node.attr("url"), node.attr("alt"), depth, imageProvider());
    // The caret waits in a paragraph after it.
    c = blockAfter(c);
  } else {
    // Text kinds take over the block with the node's attributes plus the carried direction.
    BlockTextMapping::setBlockKind(c, node.type, attrs, style_);
  }
  c.endEditBlock();
  setTextCursor(c);
}

// --- Painting ---------------------------------------------------------------------------------------

void MarkdownBlockEditor::paintEvent(QPaintEvent* event) {
  const ThemeColors& colors = AppTheme::current();
  // Made anew each paint so it follows the current theme.
  const CodeBlockStyle code = CodeBlockStyle::forTheme(colors.dark);
  // offset turns document coordinates into viewport ones; visible is the dirty rect in document
  // coordinates.
  const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const QRectF visible = QRectF(event->rect()).translated(-offset);
  const QTextCursor caret = textCursor();
  {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    // Only the blocks on screen: from the one at the top edge until one starts below the bottom.
    QTextBlock b = cursorForPosition(event->rect().topLeft()).block();
    while (b.isValid() && b.previous().isValid() && layout->blockBoundingRect(b).top() > visible.top())
      b = b.previous();
    for (; b.isValid(); b = b.next()) {
      const QRectF br = layout->blockBoundingRect(b);
      if (br.top() > visible.bottom()) break;
      // Blocks wholly above the view, or without laid-out lines, draw nothing.
      if (br.bottom() < visible.top() || !b.layout() || b.layout()->lineCount() == 0) continue;
      const QString kind = BlockTextMapping::kindOf(b);
      const QTextBlockFormat f = b.blockFormat();
      QTextLayout* tl = b.layout();
      const QPointF pos = tl->position();
      // The text rect runs from the first line's top to the last line's bottom, so decorations fit
      // the block's text rather than its margins.
      const QRectF text(pos.x() + tl->lineAt(0).x(), pos.y() + tl->lineAt(0).y(), tl->lineAt(0).width(),
                        tl->lineAt(tl->lineCount() - 1).rect().bottom() - tl->lineAt(0).y());
      if (kind == QLatin1String(BlockType::code)) {
        const QString lang = f.property(BlockTextMapping::language).toString();
        // Boxes start at the block's depth times 28, the document's indent width.
        const qreal left = br.left() + BlockTextMapping::depthOf(b) * 28;
        // Example: text from y 100 to 140 with label space L: the box runs from 100 − 16 − L down
        // to 156, kCodeInsets above and below plus room for the label.
        QRectF box(left, text.top() - BlockTextMapping::kCodeInsets - BlockTextMapping::codeLabelSpace(lang),
                   br.right() - left, text.height() + 2 * BlockTextMapping::kCodeInsets + BlockTextMapping::codeLabelSpace(lang));
        box = box.translated(offset);
        p.setPen(Qt::NoPen);
        p.setBrush(code.backgroundColor);
        p.drawRoundedRect(box, code.borderRadius, code.borderRadius);
        QFont mono = code.font;
        if (!lang.isEmpty()) {
          mono.setPixelSize(12);
          p.setFont(mono);
          p.setPen(code.labelColor);
          // The label sits 10 px below the box top, inset like the text.
          p.drawText(box.adjusted(code.insets, 10, -code.insets, 0), Qt::AlignLeft | Qt::AlignTop, lang);
        }
        // Empty code blocks show a placeholder while editable; the rect is widened by 400 px
        // because an empty line is almost zero wide.
        if (b.text().isEmpty() && !readOnly_) {
          mono.setPixelSize(14);
          p.setFont(mono);
          p.setPen(code.placeholderColor);
          p.drawText(text.translated(offset).adjusted(0, 0, 400, 0), Qt::AlignLeft | Qt::AlignVCenter, codePlaceholder());
        }
      } else if (kind == QLatin1String(BlockType::quote)) {
        // A bar along the left of the quoted text.
        const qreal x = br.left() + f.indent() * document()->indentWidth() + 4;
        // The bar is 3 px wide, 4 px right of the quote's indent, as tall as its text.
        p.fillRect(QRectF(x, text.top(), 3, text.height()).translated(offset), colors.outline);
      } else if (b == caret.block() && !readOnly_ && hasFocus() && b.text().isEmpty() && !b.textList() &&
                 kind == QLatin1String(BlockType::paragraph) && !inTable(caret)) {
        // The empty paragraph under the caret shows the menu's key.
        p.setPen(colors.onSurfaceVariant);
        p.setFont(style_.base);
        // Widened by 200 px as with the code placeholder; shown only in the focused editor's caret
        // block when it is an empty plain paragraph outside lists and tables.
        p.drawText(text.translated(offset).adjusted(2, 0, 200, 0), Qt::AlignLeft | Qt::AlignVCenter, paragraphPlaceholder());
      }
    }
  }
  // Drawn after the decorations, so the text and caret appear on top of them.
  QTextEdit::paintEvent(event);
}
