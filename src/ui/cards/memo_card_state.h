#pragma once

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "core/links/link_preview_data.h"
#include "core/memos/memo.h"
#include "ui/viewers/side_panel_content.h"
#include "core/base/date_time.h"

// What one memo card knows beyond its memo: the secrets revealed in it, the attachments unveiled
// in it and its link-preview fetches, plus the callbacks its content sections may use. The card
// owns one; each content section reads and changes it and redraws on `revealedChanged`.
// Revealed texts live only here, in memory, and are forgotten on `clearRevealed` and when the
// card goes away.
class MemoCardState : public QObject {
  Q_OBJECT
 public:
  explicit MemoCardState(MemoPtr memo, QObject* parent = nullptr);
  ~MemoCardState() override;

  const MemoPtr& memo() const { return memo_; }
  // The card was handed a fresh read of the same memo id; what was revealed stays.
  void setMemo(MemoPtr memo) { memo_ = std::move(memo); }

  // Secured text segments revealed in this card, by segment index.
  const QMap<int, QString>& revealedSegments() const { return revealedSegments_; }
  void revealSegments(const QMap<int, QString>& plainBySegment);

  // Secured attachments revealed in this card, by attachment key.
  const QSet<QString>& revealedMedia() const { return revealedMedia_; }
  void revealMedia(const QString& key);
  void revealMedia(const QSet<QString>& keys);
  // Forgets one revealed attachment (its security was removed); `revealedChanged` when it was there.
  void concealMedia(const QString& key);
  // Asks the sections to redraw (the memo itself changed, e.g. its secured attachments).
  void redraw() { emit revealedChanged(); }

  // Forgets every revealed segment and attachment; true (and `revealedChanged`) when there was any.
  bool clearRevealed();

  // One link-preview fetch per URL for the life of the card.
  QFuture<LinkPreviewData> linkPreview(const QString& url);

  // Calls the callback below when it is set (a copy runs: the card may replace it meanwhile).
  void quoteNavigate(const DateTime& day, const QString& memoId) const {
    const auto callback = onQuoteNavigate;
    if (callback) callback(day, memoId);
  }
  void openMedia(SidePanelContentPtr content) const {
    const auto callback = onOpenMedia;
    if (callback) callback(std::move(content));
  }

  // Set by the card; either may be empty.
  std::function<void(DateTime day, QString memoId)> onQuoteNavigate;
  std::function<void(SidePanelContentPtr)> onOpenMedia;

 signals:
  void revealedChanged();

 private:
  MemoPtr memo_;
  QMap<int, QString> revealedSegments_;
  QSet<QString> revealedMedia_;
  QHash<QString, QFuture<LinkPreviewData>> linkPreviewFutures_;
};
