/*
 * Builds the long-press menu for a card attachment and opens it as a spring popup over the pressed
 * widget. actionsFor picks the entries from the attachment's kind and its secured state at the
 * moment of the call. Each entry's callback holds guarded pointers, so it does nothing once the
 * card state is gone. show only adds null checks and hands the list to SpringPopupMenu::open.
 */
#include "ui/cards/media/media_menu.h"

#include <QPointer>
#include <QWidget>

#include "ui/l10n/app_localizations.h"
#include "ui/kit/app_theme.h"
#include "ui/cards/media/media_actions.h"
#include "ui/kit/icons/icons.h"
#include "ui/cards/memo_card_state.h"

QList<PopupAction> MediaMenu::actionsFor(MemoCardState* card, QWidget* source, const QString& kind, int index) {
  QList<PopupAction> actions;
  if (!card) return actions;
  const AppLocalizations& t = AppLocalizations::of(source);
  const QColor ink = AppTheme::current().onSurface;
  // Read once here, so the menu shows Secure or Remove Security for the state at opening; the
  // toggle itself decides what to do when tapped.
  const bool secured = card->memo()->isMediaSecured(kind, index);
  // Guarded pointers, because the entries run after the popup closes, when the card or the section
  // may already be destroyed; each callback checks the card first.
  QPointer<MemoCardState> state(card);
  QPointer<QWidget> view(source);
  // Copy is offered for images only; audio, files and videos get just the security and save
  // entries.
  if (kind == QLatin1String("img")) {
    actions.append(PopupAction{Icons::icon(Icons::Name::copy, ink, 20), t.copy(), [state, view, index] {
                      if (state) MediaActions::copyImageToClipboard(state, view, index);
                    }});
  }
  // One callback serves both labels; only the icon and text differ with the secured state.
  auto toggle = [state, view, kind, index] {
    if (state) MediaActions::toggleMediaSecurity(state, view, kind, index);
  };
  if (secured) actions.append(PopupAction{Icons::icon(Icons::Name::lockOpen, ink, 20), t.removeSecurity(), toggle});
  else actions.append(PopupAction{Icons::icon(Icons::Name::lock, ink, 20), t.secure(), toggle});
  actions.append(PopupAction{Icons::icon(Icons::Name::download, ink, 20), t.saveToDevice(), [state, view, kind, index] {
                    if (state) MediaActions::saveMediaToDevice(state, view, kind, index);
                  }});
  return actions;
}

SpringPopupMenu* MediaMenu::show(MemoCardState* card, QWidget* source, const QString& kind, int index,
                                 const QPoint& globalPos) {
  // Without a card or a source there is no menu and nullptr is returned, so callers must accept a
  // null result.
  if (!card || !source) return nullptr;
  // (A medium haptic impact here on devices that have one.)
  return SpringPopupMenu::open(source, globalPos, actionsFor(card, source, kind, index));
}
