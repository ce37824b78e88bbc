#pragma once

#include <QObject>

class MarkdownBlockEditor;

// Watches the editor's input-method updates (the ones that carry no committed text) and, while an
// input method composes (a Korean syllable being built: "ㅎ", "하", "한"), tells the editor to
// leave the caret and the selection alone: nothing of the editor's own moves the caret, restyles
// the block or commits the composition until the composition ends. Every update still goes on
// to the editor.
class CjkComposingInterceptor : public QObject {
  Q_OBJECT
 public:
  explicit CjkComposingInterceptor(MarkdownBlockEditor* editor);

  // An update with the composing range [start, end): a non-empty range sets the editor's flag,
  // an empty one clears it when it is set. Returns false: the update is never consumed.
  bool interceptNonTextUpdate(int composingStart, int composingEnd);
  void guardIfComposing(int composingStart, int composingEnd);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MarkdownBlockEditor* editor_;
};
