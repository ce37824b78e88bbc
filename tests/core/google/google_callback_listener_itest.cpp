// test-main: core
#include "core/google/google_callback_listener.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include "support/future_wait.h"
#include "support/google/google_test_browser.h"

namespace {

// Drives a GoogleCallbackListener over TCP with GoogleTestBrowser, sending raw requests and
// reading the status, headers and body of each answer. Every answer must carry Cache-Control:
// no-store and never contain a raw script tag. A request without the listener's state, or one that
// is not a well-formed GET with a head under 8 KiB, is refused while the listener keeps waiting. A
// matching state ends the wait with the percent-decoded code, or with no code when an error came
// back. The last tests check loopback-only binding and the time limit.
QByteArray getRequest(const QByteArray& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nAccept: text/html\r\n\r\n";
}

TEST(GoogleCallbackListenerTest, AnswersEachRequestAsItsTableSays) {
  const QString state = QStringLiteral("s7aTe-value_0123456789abcdefghijklmnopqrstu");
  const QByteArray st = state.toLatin1();
  // waitsOn says whether the listener still listens after the request. code is what its result
  // future holds once it has stopped, with nullopt for a refusal.
  struct Case {
    const char* name;
    QByteArray request;
    int status;
    bool waitsOn;                   // the listener goes on waiting
    std::optional<QString> code;    // when it stopped
    const char* bodyHas;
  } cases[] = {
      {"page icon", getRequest("/favicon.ico"), 404, true, {}, "Not found"},
      {"no state", getRequest("/callback?code=4%2F0Abc"), 400, true, {}, "Invalid request"},
      {"wrong state", getRequest("/callback?code=4%2F0Abc&state=other"), 400, true, {}, "Invalid request"},
      {"encoded code", getRequest("/callback?state=" + st + "&code=4%2F0Ab-c_d&scope=email"), 200, false,
       QStringLiteral("4/0Ab-c_d"), "Login Successful"},
      {"refused", getRequest("/callback?state=" + st + "&error=access_denied"), 200, false, std::nullopt, "access_denied"},
      {"echo is escaped", getRequest("/callback?state=" + st + "&error=%3Cscript%3Ex%3C%2Fscript%3E"), 200, false,
       std::nullopt, "&lt;script&gt;"},
      {"not GET", "POST /callback?state=" + st + "&code=x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405, true, {}, ""},
      {"head over 8 KiB", "GET /callback?state=" + st + "&code=x HTTP/1.1\r\nX-Fill: " + QByteArray(9000, 'a') + "\r\n\r\n",
       431, true, {}, ""},
      {"not HTTP", "HELLO\r\n\r\n", 400, true, {}, ""},
  };
  // Each case gets a fresh listener on port 0, so the system picks a free port and no case sees
  // another case's outcome.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GoogleCallbackListener listener(state, {});
    ASSERT_TRUE(listener.listen(0));
    const QByteArray answer = GoogleTestBrowser::send(listener.port(), c.request);
    EXPECT_EQ(GoogleTestBrowser::status(answer), c.status);
    EXPECT_EQ(GoogleTestBrowser::header(answer, "Cache-Control"), QByteArray("no-store"));
    EXPECT_TRUE(GoogleTestBrowser::body(answer).contains(c.bodyHas)) << answer.left(400).toStdString();
    // This is checked in every case, including the one whose error parameter carries a script tag;
    // that echo must come out as &lt;script&gt;.
    EXPECT_FALSE(GoogleTestBrowser::body(answer).contains("<script>"));
    // Lets queued events run before isListening and the future are read.
    spinEventLoop(10);
    EXPECT_EQ(listener.isListening(), c.waitsOn);
    EXPECT_EQ(listener.result().isFinished(), !c.waitsOn);
    if (!c.waitsOn) {
      // In the encoded case the code arrives as 4%2F0Ab-c_d and comes back decoded as 4/0Ab-c_d.
      EXPECT_EQ(listener.result().result(), c.code);
    }
  }
}

TEST(GoogleCallbackListenerTest, ListensOnLoopbackOnlyAndGoesOnAfterAStrayRequest) {
  GoogleCallbackListener listener(QStringLiteral("state-1"), {});
  ASSERT_TRUE(listener.listen(0));
  QTcpServer probe;
  // The port is taken on 127.0.0.1 only: another interface's address is still free for it.
  EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv6, listener.port()) || probe.listen(QHostAddress::Any, listener.port()));
  probe.close();
  // A stray request is answered 404, and the listener still takes the real callback afterwards.
  EXPECT_EQ(GoogleTestBrowser::status(GoogleTestBrowser::send(listener.port(), getRequest("/favicon.ico"))), 404);
  EXPECT_EQ(GoogleTestBrowser::status(GoogleTestBrowser::send(listener.port(), getRequest("/callback?state=state-1&code=c"))),
            200);
  ASSERT_TRUE(waitForFuture(listener.result()));
  EXPECT_EQ(listener.result().result(), std::optional<QString>(QStringLiteral("c")));
}

TEST(GoogleCallbackListenerTest, GivesUpAfterItsTimeLimitAndFreesThePort) {
  // The third argument sets a time limit of 100. With no request, the result becomes nullopt and
  // the port can be bound on localhost again.
  GoogleCallbackListener listener(QStringLiteral("state-1"), {}, 100);
  ASSERT_TRUE(listener.listen(0));
  const quint16 port = listener.port();
  ASSERT_TRUE(waitForFuture(listener.result(), 5000));
  EXPECT_EQ(listener.result().result(), std::nullopt);
  QTcpServer again;
  EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));
}

}  // namespace
