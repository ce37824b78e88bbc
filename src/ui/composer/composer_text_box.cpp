/*
 * Keeps a plain-text QTextEdit and a SecureTextEditingController in step in both directions. Every
 * text, caret or selection change is pushed to the controller as one whole value. Afterwards,
 * anything the controller then holds differently is pulled back as a replacement that keeps the
 * common prefix and suffix. The pushing_ and pulling_ flags stop each direction from setting off
 * the other. Keys, the context menu, clicks and MIME insertion are caught to emit the composer's
 * signals instead of editing the field directly, and the size hint follows the document's height.
 */
#include "ui/composer/composer_text_box.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>
#include <cmath>

#include "core/composer/secure_text_highlighter.h"
#include "ui/l10n/app_localizations.h"

namespace {

// The image kinds a keyboard or an input method may insert.
const QStringList& insertableImageTypes() {
  // Built once on first use. The order matters: insertFromMimeData takes the first listed type the
  // source carries, so a source with both PNG and JPEG data yields the PNG.
  static const QStringList types = {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                    QStringLiteral("image/gif"), QStringLiteral("image/webp"),
                                    QStringLiteral("image/bmp")};
  return types;
}

}  // namespace

ComposerTextBox::ComposerTextBox(SecureTextEditingController* controller, QWidget* parent)
    : QTextEdit(parent), controller_(controller) {
  setObjectName(QStringLiteral("composerText"));
  // Plain text only, so the document holds no formatting of its own beyond what the highlighter
  // draws.
  setAcceptRichText(false);
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setTabChangesFocus(false);
  QFont f = font();
  f.setPixelSize(16);
  setFont(f);
  document()->setDocumentMargin(4);
  // Transparent through the palette, never a style sheet: a style sheet freezes the widget's
  // palette, and the text kept the old theme's colour after a live theme switch. Only the base
  // role is set, so every other role follows the application's palette.
  viewport()->setAutoFillBackground(false);
  QPalette transparent = palette();
  transparent.setColor(QPalette::Base, Qt::transparent);
  setPalette(transparent);

  // The field follows the controller before the highlighter redraws: a redraw of formats counts as
  // a change of the document, which must not push the old text back into the controller.
  if (controller_) {
    connect(controller_, &SecureTextEditingController::changed, this, [this] {
      if (!pushing_) pullFromController();
    });
  }
  highlighter_ = new SecureTextHighlighter(controller_, document());
  // All three signals push, so a caret move alone also updates the controller's selection; one
  // keystroke can push twice, the second time with the same value.
  connect(this, &QTextEdit::textChanged, this, &ComposerTextBox::pushToController);
  connect(this, &QTextEdit::cursorPositionChanged, this, &ComposerTextBox::pushToController);
  connect(this, &QTextEdit::selectionChanged, this, &ComposerTextBox::pushToController);
  // Runs with pulling_ set, so the textChanged raised by this first fill does not push back.
  if (controller_) pullFromController();
  // The size hint is the document height, so each added or removed line must make the layout ask
  // again.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { updateGeometry(); });
}

QString ComposerTextBox::plainText() const {
  // toRawText converts nothing, and Qt stores block breaks as U+2029. Swapping that one character
  // for '\n' keeps every offset equal to a document position, which lets selections pass between
  // field and controller unchanged.
  QString raw = document()->toRawText();
  raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return raw;
}

void ComposerTextBox::insertAtSelection(const QString& text) {
  QTextCursor c = textCursor();
  c.insertText(text);
  setTextCursor(c);
}

void ComposerTextBox::moveCaretToEnd() {
  QTextCursor c = textCursor();
  c.movePosition(QTextCursor::End);
  setTextCursor(c);
}

void ComposerTextBox::pushToController() {
  if (pulling_ || pushing_ || !controller_) return;
  const QTextCursor c = textCursor();
  TextEditingValue v;
  v.text = plainText();
  // Anchor first, then position, so a selection made backwards keeps its direction when it comes
  // back.
  v.selection = TextRange(c.anchor(), c.position());
  pushing_ = true;
  controller_->setValue(v);
  pushing_ = false;
  // The listeners may have answered the edit (an arrow, say): show what the controller holds now.
  const TextEditingValue& now = controller_->value();
  // An invalid selection means the controller holds no caret, so the field's own caret stays; only
  // different text or a different real selection is pulled.
  if (now.text != v.text || (now.selection.isValid() && now.selection != v.selection)) pullFromController();
}

void ComposerTextBox::pullFromController() {
  if (!controller_) return;
  const TextEditingValue v = controller_->value();
  const QString current = plainText();
  pulling_ = true;
  if (v.text != current) {
    // The smallest replacement: common prefix and suffix stay.
    const qsizetype shorter = std::min(current.size(), v.text.size());
    qsizetype p = 0;
    while (p < shorter && current.at(p) == v.text.at(p)) ++p;
    qsizetype s = 0;
    while (s < shorter - p && current.at(current.size() - 1 - s) == v.text.at(v.text.size() - 1 - s)) ++s;
    QTextCursor edit(document());
    edit.setPosition(static_cast<int>(p));
    edit.setPosition(static_cast<int>(current.size() - s), QTextCursor::KeepAnchor);
    edit.insertText(v.text.mid(p, v.text.size() - s - p));
  }
  if (v.selection.isValid()) {
    const int len = static_cast<int>(v.text.size());
    QTextCursor c(document());
    // Clamped to the new text length, so a range outside the text ends at the document's bounds.
    c.setPosition(std::clamp(static_cast<int>(v.selection.start), 0, len));
    c.setPosition(std::clamp(static_cast<int>(v.selection.end), 0, len), QTextCursor::KeepAnchor);
    setTextCursor(c);
  }
  // Cleared only after the cursor is set, so the signals raised by these edits do not push back.
  pulling_ = false;
  // The controller keeps no caret after a text setter; leave its value as it is.
}

int ComposerTextBox::lineHeight() const { return fontMetrics().lineSpacing(); }

int ComposerTextBox::documentHeight() const {
  return static_cast<int>(std::ceil(document()->size().height()));
}

QSize ComposerTextBox::sizeHint() const {
  const int frame = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
  // The height is the whole document, but at least one line plus 8; e.g. a line spacing of 19
  // gives 27 plus the frame.
  return QSize(200, std::max(documentHeight(), lineHeight() + 8) + frame);
}

QSize ComposerTextBox::minimumSizeHint() const {
  const int frame = 2 * frameWidth() + contentsMargins().top() + contentsMargins().bottom();
  // One line at least: when a parent caps the height, the field scrolls instead.
  return QSize(40, lineHeight() + 8 + frame);
}

void ComposerTextBox::resizeEvent(QResizeEvent* event) {
  QTextEdit::resizeEvent(event);
  // A new width rewraps the text and so changes the height the hint reports.
  updateGeometry();
}

void ComposerTextBox::keyPressEvent(QKeyEvent* event) {
  // Auto-repeated keys skip these checks and go to QTextEdit's own handling.
  if (!event->isAutoRepeat()) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (event->key() == Qt::Key_V && (mods & Qt::ControlModifier)) {
      emit pasteRequested();
      event->accept();
      return;
    }
    // Return carrying the keypad modifier falls through to the default handling.
    if (event->key() == Qt::Key_Return && !(mods & Qt::KeypadModifier)) {
      if (mods & Qt::ShiftModifier) {
        emit newlineRequested();
      } else {
        emit submitRequested();
      }
      event->accept();
      return;
    }
  }
  QTextEdit::keyPressEvent(event);
}

void ComposerTextBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu(event->pos());
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Paste goes the composer's way (files, then an image, then text).
  if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
    paste->disconnect();
    paste->setEnabled(true);
    connect(paste, &QAction::triggered, this, [this] { emit pasteRequested(); });
  }
  const QTextCursor c = textCursor();
  if (c.hasSelection()) {
    auto* secure = new QAction(AppLocalizations::of(this).secure(), menu);
    secure->setObjectName(QStringLiteral("secure"));
    // The range is captured when the menu opens, so a later caret move does not change what gets
    // secured.
    const TextRange selection(c.selectionStart(), c.selectionEnd());
    connect(secure, &QAction::triggered, this, [this, selection] { emit secureRequested(selection); });
    const QList<QAction*> actions = menu->actions();
    // Secure goes first with a separator before the standard entries; an empty menu gets no
    // separator.
    menu->insertAction(actions.isEmpty() ? nullptr : actions.first(), secure);
    if (!actions.isEmpty()) menu->insertSeparator(actions.first());
  }
  menu->popup(event->globalPos());
}

void ComposerTextBox::mousePressEvent(QMouseEvent* event) {
  pressPos_ = event->position().toPoint();
  tapCandidate_ = event->button() == Qt::LeftButton;
  QTextEdit::mousePressEvent(event);
}

void ComposerTextBox::mouseDoubleClickEvent(QMouseEvent* event) {
  // The release that ends a double click must not count as a tap.
  tapCandidate_ = false;
  QTextEdit::mouseDoubleClickEvent(event);
}

void ComposerTextBox::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler runs first so the caret is already placed when textCursor() is read.
  QTextEdit::mouseReleaseEvent(event);
  const bool tap = tapCandidate_ && event->button() == Qt::LeftButton &&
                   (event->position().toPoint() - pressPos_).manhattanLength() < QApplication::startDragDistance();
  tapCandidate_ = false;
  // A press that moved less than the drag distance but still left a selection emits nothing.
  if (tap && !textCursor().hasSelection()) emit caretTapped(textCursor().position());
}

bool ComposerTextBox::canInsertFromMimeData(const QMimeData* source) const {
  for (const QString& type : insertableImageTypes()) {
    // Any listed image type makes the data insertable, even with no text.
    if (source->hasFormat(type)) return true;
  }
  return source->hasText();
}

void ComposerTextBox::insertFromMimeData(const QMimeData* source) {
  for (const QString& type : insertableImageTypes()) {
    if (source->hasFormat(type)) {
      const QByteArray data = source->data(type);
      // The first image type found decides: empty data emits nothing, and the text form is not
      // tried.
      if (!data.isEmpty()) emit imageInserted(data, type);
      return;
    }
  }
  // Only the plain text is inserted, never rich content.
  if (source->hasText()) insertAtSelection(source->text());
}
