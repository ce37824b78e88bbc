/*
 * Keeps the two replaceable functions behind CardMediaHooks as function-local statics, built on
 * first use and shared by every card. openMenu forwards to the menu opener, which starts as
 * MediaMenu::show; reveal asks the installed authenticator, or SecurityService when none is set,
 * and on success has the card reveal the attachment under its kind:index key.
 */
#include "ui/cards/media/card_media_hooks.h"

#include <QPointer>
#include <QWidget>

#include "core/security/security_service.h"
#include "ui/cards/media/media_menu.h"
#include "ui/cards/memo_card_state.h"

namespace {
// By default the card's media menu; tests replace it.
CardMediaHooks::MenuOpener& menuOpener() {
  static CardMediaHooks::MenuOpener o = [](MemoCardState* card, QWidget* source, const QString& kind, int index,
                                           QPoint globalPos) { MediaMenu::show(card, source, kind, index, globalPos); };
  return o;
}
CardMediaHooks::Authenticator& authenticator() {
  static CardMediaHooks::Authenticator a;
  return a;
}
}  // namespace

QString CardMediaHooks::keyOf(const QString& kind, int index) { return kind + QLatin1Char(':') + QString::number(index); }

void CardMediaHooks::setMenuOpener(MenuOpener opener) { menuOpener() = std::move(opener); }

void CardMediaHooks::openMenu(MemoCardState* card, QWidget* source, const QString& kind, int index,
                              QPoint globalPos) {
  if (menuOpener()) menuOpener()(card, source, kind, index, globalPos);
}

void CardMediaHooks::reveal(MemoCardState* card, QWidget* source, const QString& kind, int index) {
  if (!card || !source) return;
  // Authentication finishes later; by then the card or the source widget may be gone, and the
  // guards skip the reveal in that case.
  QPointer<MemoCardState> guardCard(card);
  QPointer<QWidget> guardSource(source);
  QFuture<bool> granted = authenticator() ? authenticator()(source) : SecurityService::authenticate(source);
  granted.then(source, [guardCard, guardSource, key = keyOf(kind, index)](bool ok) {
    if (ok && guardCard && guardSource) guardCard->revealMedia(key);
  });
}

void CardMediaHooks::setAuthenticatorForTest(Authenticator a) { authenticator() = std::move(a); }
