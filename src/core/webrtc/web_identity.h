#pragma once

#include <QFuture>
#include <QString>

// Who this app is to web pages, and whether a page is the same user: the user's own Google ID
// token, and the check of a page's token (a valid Google ID token whose account is the one of
// our own token).
class WebIdentity {
 public:
  // The user's current ID token; fails when there is none.
  static QFuture<QString> ownIdToken();
  // True when `token` is a valid Google ID token (signature, issuer, audience, expiry) and
  // names the same account as our own token. Every failure on the way gives false.
  static QFuture<bool> isSameAccount(const QString& token);
};
