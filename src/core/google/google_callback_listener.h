#pragma once

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <memory>
#include <optional>

class QTcpSocket;

// The texts of the pages the browser shows after Google sent it back to the app.
struct GoogleCallbackPageTexts {
  QString successHeading = QStringLiteral("Login Successful");
  QString successLine = QStringLiteral("You can close this tab and return to the app.");
  QString failureHeading = QStringLiteral("Login Failed");
  QString failureLine = QStringLiteral("Return to the app and try again.");
  QString invalidHeading = QStringLiteral("Invalid request");
};

// The loopback listener of the interactive sign-in: receives the browser's redirect from Google
// on 127.0.0.1 (never another interface) at "/callback" and hands out the authorization code.
// It answers only requests that carry the `state` of its own sign-in (any other gets 400 and the
// listener goes on waiting), answers other paths with 404 "Not found", caps a request head at
// 8 KiB, keeps nothing in the browser's cache (no-store), escapes what it echoes, and gives up
// after its time limit. It stops listening as soon as it has an outcome.
class GoogleCallbackListener : public QObject {
 public:
  static constexpr int kMaxHeadBytes = 8 * 1024;
  static constexpr int kDefaultTimeoutMs = 5 * 60 * 1000;
  static constexpr int kConnectionIdleMs = 10 * 1000;

  GoogleCallbackListener(QString expectedState, GoogleCallbackPageTexts texts, int timeoutMs = kDefaultTimeoutMs,
                         QObject* parent = nullptr);
  ~GoogleCallbackListener() override;

  // Listens on 127.0.0.1 at `port` (0: any free port); false when that port cannot be had.
  bool listen(quint16 port);
  quint16 port() const { return server_.serverPort(); }
  bool isListening() const { return server_.isListening(); }

  // The authorization code; none when Google reported an error (the user refused), the time
  // limit passed, or the listener was cancelled. Completes once.
  QFuture<std::optional<QString>> result() const { return future_; }

  // Ends the wait with no code and stops listening.
  void cancel();

  // The pages, for a look at them.
  static QByteArray successPage(const GoogleCallbackPageTexts& texts);
  static QByteArray failurePage(const GoogleCallbackPageTexts& texts, const QString& error);

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);
  void handle(QTcpSocket* socket, const QByteArray& head);
  void reply(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body);
  void finish(std::optional<QString> code);

  QString expectedState_;
  GoogleCallbackPageTexts texts_;
  QTcpServer server_;
  QTimer giveUp_;
  QHash<QTcpSocket*, QByteArray> heads_;
  std::shared_ptr<QPromise<std::optional<QString>>> promise_;
  QFuture<std::optional<QString>> future_;
  bool finished_ = false;
};
