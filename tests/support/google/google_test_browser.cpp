/*
 * Sends raw HTTP/1.1 requests to a loopback port and collects every byte until the peer closes, an
 * error occurs or the time limit passes, then picks the status, headers and body out of that raw
 * text. `get` builds the request from a URL and hands it to `send`. `followingOpener` chains two
 * `get` calls, the consent address and then the 302's Location, from a zero-delay timer.
 */
#include "support/google/google_test_browser.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

// Spins a private event loop: the request is written only once connected, and the loop ends on
// disconnect, error or timeout; the final readAll collects bytes still buffered when it ends.
QByteArray GoogleTestBrowser::send(quint16 port, const QByteArray& request, int timeoutMs) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  QElapsedTimer clock;
  clock.start();
  QByteArray answer;
  QEventLoop loop;
  QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
  QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { answer += socket.readAll(); });
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  answer += socket.readAll();
  return answer;
}

QByteArray GoogleTestBrowser::get(const QUrl& url, int timeoutMs) {
  // Only path and query are kept; an empty target becomes "/".
  const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  const QByteArray request = "GET " + (target.isEmpty() ? QByteArray("/") : target) + " HTTP/1.1\r\nHost: " +
                             url.host().toLatin1() + ':' + QByteArray::number(url.port()) +
                             "\r\nUser-Agent: test-browser\r\nAccept: text/html\r\n\r\n";
  return send(quint16(url.port()), request, timeoutMs);
}

int GoogleTestBrowser::status(const QByteArray& answer) {
  // "HTTP/1.1 302 Found" splits into three parts, and parts[1] gives 302.
  const QList<QByteArray> parts = answer.left(answer.indexOf("\r\n")).split(' ');
  return parts.size() >= 2 ? parts[1].toInt() : 0;
}

QByteArray GoogleTestBrowser::header(const QByteArray& answer, const QByteArray& name) {
  const QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
  // Lines are split on '\n', so trimmed() drops the trailing '\r'; names compare
  // case-insensitively and the first match wins.
  for (const QByteArray& line : head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
  }
  return {};
}

QByteArray GoogleTestBrowser::body(const QByteArray& answer) {
  const qsizetype end = answer.indexOf("\r\n\r\n");
  // Skips the four bytes of the blank line; empty when the head never ended.
  return end < 0 ? QByteArray() : answer.mid(end + 4);
}

bool GoogleTestBrowser::followingOpener(const QUrl& url, QByteArray* lastCallbackAnswer) {
  // The browser starts after the app's call returned, as the system browser does.
  QTimer::singleShot(0, [url, lastCallbackAnswer] {
    const QByteArray consent = get(url);
    if (status(consent) != 302) return;
    const QByteArray callback = get(QUrl::fromEncoded(header(consent, "Location")));
    if (lastCallbackAnswer) *lastCallbackAnswer = callback;
  });
  return true;
}
