/*
 * Holds a card's reveal state and link-preview fetches, and signals its sections through
 * revealedChanged. Each mutator emits only when something actually changed, so sections rebuild
 * once per real change. Decrypted segment texts are overwritten with zero characters before
 * release, both in clearRevealed and in the destructor.
 */
#include "ui/cards/memo_card_state.h"

#include "core/links/link_preview_service.h"

MemoCardState::MemoCardState(MemoPtr memo, QObject* parent)
    : QObject(parent), memo_(std::move(memo)) {}

MemoCardState::~MemoCardState() {
  // Overwrite revealed plain texts before their memory is released.
  for (auto it = revealedSegments_.begin(); it != revealedSegments_.end(); ++it) it->fill(QChar(0));
}

void MemoCardState::revealSegments(const QMap<int, QString>& plainBySegment) {
  // An empty map emits nothing; an index that is already revealed gets the new text.
  if (plainBySegment.isEmpty()) return;
  for (auto it = plainBySegment.begin(); it != plainBySegment.end(); ++it)
    revealedSegments_.insert(it.key(), it.value());
  emit revealedChanged();
}

void MemoCardState::revealMedia(const QString& key) { revealMedia(QSet<QString>{key}); }

void MemoCardState::revealMedia(const QSet<QString>& keys) {
  // Nothing is emitted when every key is already revealed, so a repeated reveal causes no redraw.
  if (keys.isEmpty() || revealedMedia_.contains(keys)) return;
  revealedMedia_.unite(keys);
  emit revealedChanged();
}

void MemoCardState::concealMedia(const QString& key) {
  // remove reports whether the key was there, so an unknown key emits nothing.
  if (revealedMedia_.remove(key)) emit revealedChanged();
}

bool MemoCardState::clearRevealed() {
  // Returns false with no signal when nothing was revealed, so callers can tell whether anything
  // was hidden again.
  if (revealedSegments_.isEmpty() && revealedMedia_.isEmpty()) return false;
  for (auto it = revealedSegments_.begin(); it != revealedSegments_.end(); ++it) it->fill(QChar(0));
  revealedSegments_.clear();
  revealedMedia_.clear();
  emit revealedChanged();
  return true;
}

QFuture<LinkPreviewData> MemoCardState::linkPreview(const QString& url) {
  // The first call per URL starts the fetch; later calls get the same future, finished or not, for
  // the card's lifetime.
  auto it = linkPreviewFutures_.find(url);
  if (it != linkPreviewFutures_.end()) return *it;
  auto future = LinkPreviewService::fetchPreview(url);
  linkPreviewFutures_.insert(url, future);
  return future;
}
