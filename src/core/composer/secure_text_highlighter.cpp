/*
 * Draws a controller's spans on a QTextDocument. The spans are built once at construction and
 * rebuilt on each changed signal, and highlightBlock lays the secured and hashtag formats over
 * each block from that cached list. A rehighlight runs only when the rebuilt list differs from the
 * cached one.
 */
#include "core/composer/secure_text_highlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

SecureTextHighlighter::SecureTextHighlighter(SecureTextEditingController* controller, QTextDocument* document)
    : QSyntaxHighlighter(document), controller_(controller) {
  securedFormat_.setBackground(QColor::fromRgba(SecureTextEditingController::kSecuredBackground));
  hashtagFormat_.setForeground(QColor::fromRgba(SecureTextEditingController::kHashtagColor));
  if (controller_) {
    spans_ = controller_->buildTextSpans();
    connect(controller_, &SecureTextEditingController::changed, this, &SecureTextHighlighter::refresh);
  }
  rehighlight();
}

void SecureTextHighlighter::refresh() {
  if (!controller_) return;
  QList<StyledTextSpan> next = controller_->buildTextSpans();
  if (next == spans_) return;
  spans_ = std::move(next);
  rehighlight();
}

void SecureTextHighlighter::highlightBlock(const QString& text) {
  // Block positions count one separator per paragraph, as the plain text's "\n" does.
  const qsizetype pos = currentBlock().position();
  const qsizetype end = pos + text.size();
  // upper_bound on end finds the first span ending after the block's start. This works because the
  // spans are in text order and do not overlap.
  auto it = std::upper_bound(spans_.begin(), spans_.end(), pos,
                             [](qsizetype v, const StyledTextSpan& s) { return v < s.end; });
  for (; it != spans_.end() && it->start < end; ++it) {
    if (it->kind == StyledTextSpan::Kind::plain) continue;
    // Example: a block at 10 of length 5 and a secured span [8, 12) put the format on block
    // offsets [0, 2).
    const qsizetype s = std::max(it->start, pos) - pos;
    const qsizetype e = std::min(it->end, end) - pos;
    if (s < e) {
      setFormat(static_cast<int>(s), static_cast<int>(e - s),
                it->kind == StyledTextSpan::Kind::secured ? securedFormat_ : hashtagFormat_);
    }
  }
}
