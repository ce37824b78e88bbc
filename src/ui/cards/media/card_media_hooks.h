#pragma once

#include <QFuture>
#include <QPoint>
#include <QString>
#include <functional>

class MemoCardState;
class QWidget;

// What the audio and file sections ask of the card's media code: the long-press media menu
// (installed by the media menu's owner) and the reveal of a veiled attachment.
class CardMediaHooks {
 public:
  // "aud:0", "file:2", ...
  static QString keyOf(const QString& kind, int index);

  // Opens the media menu for the attachment at `globalPos`; nothing while none is installed.
  using MenuOpener = std::function<void(MemoCardState* card, QWidget* source, const QString& kind, int index,
                                        QPoint globalPos)>;
  static void setMenuOpener(MenuOpener opener);
  static void openMenu(MemoCardState* card, QWidget* source, const QString& kind, int index, QPoint globalPos);

  // Asks for authentication (every time) and, when granted and the section is still there,
  // reveals the attachment in this card.
  static void reveal(MemoCardState* card, QWidget* source, const QString& kind, int index);
  using Authenticator = std::function<QFuture<bool>(QObject* context)>;
  static void setAuthenticatorForTest(Authenticator authenticate);  // empty: SecurityService
};
