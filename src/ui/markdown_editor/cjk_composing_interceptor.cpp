/*
 * Turns each input-method event on the editor into a composing range and uses it to set the
 * editor's selection-sync suppression while preedit text exists and clear it once it ends; the
 * event always goes on to the editor.
 */
#include "ui/markdown_editor/cjk_composing_interceptor.h"

#include <QInputMethodEvent>

#include "ui/markdown_editor/markdown_block_editor.h"

CjkComposingInterceptor::CjkComposingInterceptor(MarkdownBlockEditor* editor) : QObject(editor), editor_(editor) {}

bool CjkComposingInterceptor::interceptNonTextUpdate(int composingStart, int composingEnd) {
  guardIfComposing(composingStart, composingEnd);
  return false;
}

void CjkComposingInterceptor::guardIfComposing(int composingStart, int composingEnd) {
  if (composingStart != composingEnd) {
    editor_->setSelectionSyncSuppressed(true);
  } else if (editor_->selectionSyncSuppressed()) {
    editor_->setSelectionSyncSuppressed(false);
  }
}

bool CjkComposingInterceptor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::InputMethod) {
    auto* ime = static_cast<QInputMethodEvent*>(event);
    // The composing range is the preedit text at the caret.
    const int start = 0;
    const int end = static_cast<int>(ime->preeditString().size());
    return interceptNonTextUpdate(start, end);
  }
  return QObject::eventFilter(watched, event);
}
