#pragma once

#include <QByteArray>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTextEdit>

#include "core/composer/secure_text_editing_controller.h"
#include "core/text/text_range.h"

class SecureTextHighlighter;

// The composer's text field: a plain-text editor whose text and selection live in a
// SecureTextEditingController. Every edit of the field goes into the controller, and every
// change the controller's listeners make (arrows, secured ranges, a URL leaving for a link card)
// comes back into the field as the smallest replacement, so undo and the caret stay sane.
//
// It grows with its text (its size hint is the whole document) and scrolls once its parent caps
// it. It reports the keys and gestures the composer handles; everything else is the field's own.
class ComposerTextBox : public QTextEdit {
  Q_OBJECT
 public:
  explicit ComposerTextBox(SecureTextEditingController* controller, QWidget* parent = nullptr);

  SecureTextEditingController* controller() const { return controller_; }

  // The field's text as the controller counts it ("\n" between paragraphs, nothing converted).
  QString plainText() const;
  // Replaces the selection (or puts at the caret) `text`, caret after it.
  void insertAtSelection(const QString& text);
  // Puts the caret at the end.
  void moveCaretToEnd();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void pasteRequested();                      // Ctrl+V and the context menu's Paste
  void newlineRequested();                    // Shift+Enter
  void submitRequested();                     // Enter without Shift
  void secureRequested(TextRange selection);  // the context menu's Secure
  void caretTapped(qsizetype caret);          // a single click that left a caret
  void imageInserted(const QByteArray& bytes, const QString& mimeType);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void pushToController();
  void pullFromController();
  int lineHeight() const;
  int documentHeight() const;

  QPointer<SecureTextEditingController> controller_;
  SecureTextHighlighter* highlighter_ = nullptr;
  bool pushing_ = false;
  bool pulling_ = false;
  QPoint pressPos_;
  bool tapCandidate_ = false;
};
