// test-main: core
#include "core/links/guarded_http_client.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/links/url_guard.h"
#include "support/future_wait.h"
#include "support/loopback_http_server.h"

namespace {

using Reply = LoopbackHttpServer::Reply;

// "site.test" and "other.test" stand for public sites served by the loopback server;
// "inner.test" resolves into the private network.
HttpFetchPolicy testPolicy() {
  // Builds a fresh policy on each call, so a test may change its own copy without touching the
  // default argument of get().
  HttpFetchPolicy policy;
  // Resolves names from a fixed table instead of the system, so each test decides which address a
  // host yields; any name outside the table gets an empty list.
  policy.resolve = [](const QString& host) {
    QList<QHostAddress> out;
    if (host == QLatin1String("site.test") || host == QLatin1String("other.test"))
      out.append(QHostAddress::LocalHost);
    else if (host == QLatin1String("inner.test"))
      out.append(QHostAddress(QStringLiteral("10.0.0.5")));
    // A ready future hands the answer to the client at once, so no lookup delay enters the
    // timings.
    return QtFuture::makeReadyFuture(out);
  };
  policy.addressAllowed = [](const QHostAddress& a) {
    return a == QHostAddress::LocalHost || UrlGuard::isPublicAddress(a);
  };
  // Bounds each fetch at three seconds; GivesUpAtTheTimeLimit lowers its own copy to 300 ms and
  // treats this 3000 as the ceiling it must stay under.
  policy.timeoutMs = 3000;
  return policy;
}

// Each test gets its own loopback server, started in SetUp; the ASSERT ends the test there if the
// server cannot listen.
class GuardedHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.listen()); }

  // Points the URL at the server's port but under a chosen host name, so the request carries that
  // name in Host while the policy's resolver maps it to loopback; the one User-Agent header is all
  // the caller supplies.
  HttpResponse get(const QString& path, HttpFetchPolicy policy = testPolicy(),
                   const QString& host = QStringLiteral("site.test")) {
    auto future = GuardedHttpClient::get(QUrl(server.url(host, path)),
                                         {{"User-Agent", "probe/1.0"}}, policy);
    // Blocks until the future finishes, then reads its single HttpResponse.
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
  }

  LoopbackHttpServer server;
};

TEST_F(GuardedHttpClientTest, SendsOnlyTheGivenHeadersAndReadsTheBody) {
  server.route("/page", Reply{200, {{"Content-Type", "text/html"}}, "<p>hi</p>"});
  const HttpResponse r = get(QStringLiteral("/page?q=1"));
  ASSERT_TRUE(r.ok()) << r.error.toStdString();
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "<p>hi</p>");
  EXPECT_EQ(r.header("content-type"), "text/html");
  // Exactly one request arrived, so a plain 200 causes no extra probe or retry.
  ASSERT_EQ(server.requests().size(), 1);
  const auto& request = server.requests()[0];
  EXPECT_EQ(request.target, "/page?q=1");
  EXPECT_EQ(request.headers.value("user-agent"), "probe/1.0");
  // The port is part of Host because it is not the scheme's default.
  EXPECT_EQ(request.headers.value("host"), "site.test:" + QByteArray::number(server.port()));
  // Comparing the full list checks the order and also that the client adds nothing but host and
  // connection around the caller's header.
  EXPECT_EQ(request.headerNames, (QList<QByteArray>{"host", "user-agent", "connection"}));
}

TEST_F(GuardedHttpClientTest, ReadsChunkedAndCloseDelimitedBodies) {
  // With chunkSize 777 the 5000 bytes go out as six full chunks (4662 bytes) and a last one of
  // 338, so the client must join several chunks, the last a short one.
  const QByteArray body(5000, 'x');
  Reply chunked{200, {}, body};
  chunked.chunked = true;
  chunked.chunkSize = 777;
  server.route("/chunked", chunked);
  Reply open{200, {}, body};
  // No Content-Length and no chunking: the body ends only when the server closes, and the client
  // must read up to that close.
  open.noLength = true;
  server.route("/open", open);
  EXPECT_EQ(get(QStringLiteral("/chunked")).body, body);
  EXPECT_EQ(get(QStringLiteral("/open")).body, body);
}

TEST_F(GuardedHttpClientTest, RefusesMalformedAndOversizedBodies) {
  // Each body is refused as a whole, in the capped and the cut-to-fit form alike; none may be
  // read as a page from its well-formed part.
  struct Case {
    const char* name;
    QByteArray raw;
  };
  // Status line and chunked header only; each case appends its own chunk stream after the blank
  // line.
  const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Worked sizes: 7fffffffffffffff is 2^63 - 1, and 1 followed by twenty hex zeros is 2^80, past
  // any 64-bit counter; 300000 hex is 3 MiB, the size CapsTheBody uses, yet only 1000 bytes
  // follow; in "data longer than its size" the size 3 ends after "hel", so "lo" stands where the
  // CRLF must be.
  const QList<Case> cases = {
      {"size near 2^63", chunkedHead + "5\r\nhello\r\n7fffffffffffffff\r\n<meta property=\"og:title\" content=\"x\">"},
      {"size past 2^64", chunkedHead + "5\r\nhello\r\n1" + QByteArray(20, '0') + "\r\nabc"},
      {"one chunk over the cap", chunkedHead + "300000\r\n" + QByteArray(1000, 'a')},
      {"size with a sign", chunkedHead + "+5\r\nhello\r\n0\r\n\r\n"},
      {"size with 0x", chunkedHead + "0x5\r\nhello\r\n0\r\n\r\n"},
      {"negative size", chunkedHead + "-1\r\nhello\r\n0\r\n\r\n"},
      {"no size", chunkedHead + "\r\nhello\r\n0\r\n\r\n"},
      {"data longer than its size", chunkedHead + "3\r\nhello\r\n0\r\n\r\n"},
      {"closed inside a chunk", chunkedHead + "10\r\nhello"},
      {"no last chunk", chunkedHead + "5\r\nhello\r\n"},
      {"no end after the last chunk", chunkedHead + "5\r\nhello\r\n0\r\n"},
      {"unknown transfer coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello"},
      {"length with a sign", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello"},
      {"length shorter than sent body, then closed early", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nhello"},
  };
  // Every case runs twice, once with the cap failing the fetch and once with truncateBody set,
  // because a cut-to-fit fetch must still refuse a malformed stream rather than return the bytes
  // before the fault.
  for (bool cut : {false, true}) {
    for (const Case& c : cases) {
      Reply reply;
      reply.raw = c.raw;
      // The same path is routed afresh for each case, and the raw bytes go out as written, so the
      // framing is exactly what the case spells.
      server.route("/hostile", reply);
      HttpFetchPolicy policy = testPolicy();
      policy.truncateBody = cut;
      const HttpResponse r = get(QStringLiteral("/hostile"), policy);
      EXPECT_FALSE(r.ok()) << c.name << (cut ? " (cut)" : "");
      // No partial body is handed out along with the failure.
      EXPECT_TRUE(r.body.isEmpty()) << c.name;
    }
  }

  // Well-formed forms of the same: extensions, trailers, upper-case digits, leading zeros.
  Reply fine;
  // Parses as size 5 with an ignored extension, size A (10) followed by trailing whitespace, then
  // the zero chunk and one trailer line: "hello" plus the ten digits gives the 15-byte body.
  fine.raw = chunkedHead + "0005;ext=1\r\nhello\r\nA \r\n0123456789\r\n0\r\nX-Trailer: y\r\n\r\n";
  server.route("/fine", fine);
  const HttpResponse ok = get(QStringLiteral("/fine"));
  ASSERT_TRUE(ok.ok()) << ok.error.toStdString();
  EXPECT_EQ(ok.body, "hello0123456789");
}

TEST_F(GuardedHttpClientTest, FollowsRedirectsAndChecksEachTarget) {
  const QByteArray port = QByteArray::number(server.port());
  server.route("/final", Reply{200, {}, "done"});
  // other.test also resolves to loopback, so this hop succeeds but must change the Host header.
  server.route("/to-other", Reply{302, {{"Location", "http://other.test:" + port + "/final"}}, {}});
  server.route("/relative", Reply{301, {{"Location", "/final"}}, {}});
  server.route("/to-inner", Reply{302, {{"Location", "http://inner.test:" + port + "/final"}}, {}});
  server.route("/to-loopback", Reply{307, {{"Location", "http://127.0.0.1:" + port + "/final"}}, {}});
  server.route("/to-localhost", Reply{308, {{"Location", "http://localhost:" + port + "/final"}}, {}});
  server.route("/to-mapped", Reply{302, {{"Location", "http://[::ffff:127.0.0.1]:" + port + "/final"}}, {}});
  server.route("/to-file", Reply{302, {{"Location", "file:///etc/passwd"}}, {}});

  HttpResponse r = get(QStringLiteral("/to-other"));
  EXPECT_EQ(r.body, "done");
  EXPECT_EQ(r.url.host(), QStringLiteral("other.test"));
  // After the redirect the Host header names the new target, not site.test.
  EXPECT_EQ(server.requests().last().headers.value("host"), "other.test:" + port);
  EXPECT_EQ(get(QStringLiteral("/relative")).body, "done");
  // One hit from the absolute redirect and one from the relative Location resolved against
  // site.test.
  EXPECT_EQ(server.count("/final"), 2);

  // None of these may reach /final: inner.test resolves to a private address, localhost is not in
  // the resolver's table, and the rest are loopback written as literals or a file URL, which the
  // test expects to be refused even though the policy's addressAllowed admits loopback reached
  // through a name.
  for (const char* path : {"/to-inner", "/to-loopback", "/to-localhost", "/to-mapped", "/to-file"}) {
    r = get(QString::fromLatin1(path));
    EXPECT_FALSE(r.ok()) << path;
    // Status 0 means no response is reported, not even the 3xx that pointed at the refused target.
    EXPECT_EQ(r.status, 0) << path;
  }
  // Still 2, so the refused targets were never requested.
  EXPECT_EQ(server.count("/final"), 2);
}

TEST_F(GuardedHttpClientTest, StopsRedirectLoops) {
  // A Location naming its own path sends every hop back to /loop.
  server.route("/loop", Reply{302, {{"Location", "/loop"}}, {}});
  const HttpResponse r = get(QStringLiteral("/loop"));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(server.count("/loop"), 6);  // the request and five redirects
}

TEST_F(GuardedHttpClientTest, CapsTheBody) {
  // 3 MiB is over the default maxBodyBytes, as the failing fetches below require; chunked at
  // 100000 bytes it arrives as 31 full chunks and a last one of 45728.
  const QByteArray big(3 * 1024 * 1024, 'a');
  server.route("/big", Reply{200, {}, big});
  Reply bigChunked{200, {}, big};
  bigChunked.chunked = true;
  bigChunked.chunkSize = 100000;
  server.route("/big-chunked", bigChunked);
  EXPECT_FALSE(get(QStringLiteral("/big")).ok());
  EXPECT_FALSE(get(QStringLiteral("/big-chunked")).ok());

  // With truncateBody set the same replies succeed, flagged truncated and cut to exactly
  // maxBodyBytes under either framing.
  HttpFetchPolicy keep = testPolicy();
  keep.truncateBody = true;
  for (const char* path : {"/big", "/big-chunked"}) {
    const HttpResponse r = get(QString::fromLatin1(path), keep);
    ASSERT_TRUE(r.ok()) << path;
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.body.size(), keep.maxBodyBytes);
  }
}

TEST_F(GuardedHttpClientTest, GivesUpAtTheTimeLimit) {
  Reply hang;
  // A hanging route accepts the request and never answers.
  hang.hang = true;
  server.route("/hang", hang);
  HttpFetchPolicy quick = testPolicy();
  quick.timeoutMs = 300;
  QElapsedTimer clock;
  clock.start();
  const HttpResponse r = get(QStringLiteral("/hang"), quick);
  EXPECT_FALSE(r.ok());
  // The failure is reported as a timeout, not as some other connection error.
  EXPECT_EQ(r.error, QStringLiteral("timed out"));
  // Under testPolicy's own 3000 ms, which shows that this copy's 300 ms limit is the one applied.
  EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(GuardedHttpClientTest, DefaultPolicyRefusesNamesThatResolveToThisMachine) {
  server.route("/page", Reply{200, {}, "secret"});
  HttpFetchPolicy policy = testPolicy();
  policy.addressAllowed = nullptr;  // the real address check
  const HttpResponse r = get(QStringLiteral("/page"), policy);
  EXPECT_FALSE(r.ok());
  // No request reached the server: site.test resolves to loopback, which the default check refuses
  // before connecting.
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(GuardedHttpClientTest, AddressLiteralsAreNeverLookedUp) {
  QStringList asked;
  HttpFetchPolicy policy;
  // Records every name it is asked for and answers with no addresses.
  policy.resolve = [&asked](const QString& host) {
    asked.append(host);
    return QtFuture::makeReadyFuture(QList<QHostAddress>());
  };
  policy.timeoutMs = 2000;
  // Each host is an IP literal, among them zone ids (written %25 in the URL), a trailing dot and
  // an IPv4-mapped IPv6 form.
  for (const char* url : {"http://[fe80::1%25lo]/", "http://[fe80::1%25eth0]:8080/x", "http://192.0.2.2./",
                          "http://[2001:db8::1]/", "http://198.18.0.1/", "http://[::ffff:c000:202]/"}) {
    auto future = GuardedHttpClient::get(QUrl(QString::fromLatin1(url)), {}, policy);
    ASSERT_TRUE(waitForFuture(future));
    EXPECT_FALSE(future.result().ok()) << url;
  }
  // The resolver was never called for any of them.
  EXPECT_TRUE(asked.isEmpty()) << asked.join(", ").toStdString();
  // The system resolver is never handed a literal either (it would look the address up).
  auto literal = GuardedHttpClient::systemResolve(QStringLiteral("192.0.2.2"));
  ASSERT_TRUE(waitForFuture(literal));
  EXPECT_TRUE(literal.result().isEmpty());
}

TEST_F(GuardedHttpClientTest, ReportsUnknownHosts) {
  // nowhere.test is outside the resolver's table, so the lookup yields an empty list.
  const HttpResponse r = get(QStringLiteral("/x"), testPolicy(), QStringLiteral("nowhere.test"));
  EXPECT_FALSE(r.ok());
  // An empty address list is reported with this exact message.
  EXPECT_EQ(r.error, QStringLiteral("host not found"));
}

}  // namespace
