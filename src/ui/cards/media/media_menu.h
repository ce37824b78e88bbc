#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include "ui/kit/spring_popup_menu.h"

class MemoCardState;
class QWidget;

// The long-press menu of a card attachment: Copy (images only), Secure or Remove Security, Save.
// Any media section opens it:
//   MediaMenu::show(card, this, "aud", index, event->globalPosition().toPoint());
// `source` is the section widget that was pressed: the menu opens over its window and the actions
// run against it (MediaActions).
class MediaMenu {
 public:
  static SpringPopupMenu* show(MemoCardState* card, QWidget* source, const QString& kind, int index,
                               const QPoint& globalPos);
  // The entries in display order, for the attachment as it is now.
  static QList<PopupAction> actionsFor(MemoCardState* card, QWidget* source, const QString& kind, int index);
};
