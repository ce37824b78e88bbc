#pragma once

#include <QList>
#include <QScrollArea>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/composer/composer_attachments.h"

class QHBoxLayout;
class AttachmentTile;
class LinkCardTile;

// The composer's attachment strip: 80 high, scrolling sideways, one 80 x 80 tile per attachment
// in strip order (images, videos, audios, other files, then the link cards). It shows what it is
// given and reports the user's gestures; the composer changes its state and calls setContent.
class AttachmentStrip : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kHeight = 80;

  explicit AttachmentStrip(QWidget* parent = nullptr);

  // Rebuilds the tiles when the content differs from what is shown. Secured tiles (key in `securedMediaKeys`) are drawn blurred with a lock.
  void setContent(const ComposerAttachments& attachments, const QStringList& linkCardUrls);

  // The tiles shown, in strip order (for the composer's tests and screenshots).
  QList<AttachmentTile*> mediaTiles() const { return mediaTiles_; }
  QList<LinkCardTile*> linkCardTiles() const { return linkTiles_; }

 signals:
  // A tile's close badge.
  void removeMediaRequested(const QString& type, int index);
  // A long press on an attachment tile (the composer toggles the key with toggleSecured).
  void securedToggleRequested(const QString& type, int index);
  // A link card tile's close badge.
  void removeLinkCardRequested(int index);

 private:
  QWidget* row_ = nullptr;
  QHBoxLayout* layout_ = nullptr;
  QList<AttachmentTile*> mediaTiles_;
  QList<LinkCardTile*> linkTiles_;
  std::optional<std::pair<ComposerAttachments, QStringList>> shown_;
};
