#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// A browser for sign-in tests: opening the consent address asks the Google stand-in for it and
// follows its redirect to the app's loopback listener, as a real browser would.
class GoogleTestBrowser {
 public:
  // One plain HTTP/1.1 GET to 127.0.0.1 at the address's port (a "localhost" address included);
  // the whole answer (head and body), or empty when nothing came within the time limit.
  static QByteArray get(const QUrl& url, int timeoutMs = 10000);
  // The raw request bytes, sent as they are.
  static QByteArray send(quint16 port, const QByteArray& request, int timeoutMs = 10000);
  // The status of an answer ("HTTP/1.1 302 Found" gives 302); 0 for none.
  static int status(const QByteArray& answer);
  static QByteArray header(const QByteArray& answer, const QByteArray& name);
  static QByteArray body(const QByteArray& answer);

  // An opener for WindowsGoogleAuthService: GETs the consent address from the stand-in and, when
  // the answer is a redirect, follows it (later, from the event loop, as a browser would).
  // `lastCallbackAnswer` receives the listener's answer when given.
  static bool followingOpener(const QUrl& url, QByteArray* lastCallbackAnswer = nullptr);
};
