// test-main: core
#include "core/server/app_server_client.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "core/server/api_config.h"
#include "support/app_server/app_server.h"
#include "support/future_wait.h"

namespace {

// Starts a local AppServer whose /echo route returns the posted JSON under "got", and points
// ApiConfig at it with the server's own key. TearDown resets ApiConfig and AppServerClient so the
// base URL, key and test limits do not carry over into other tests.
class AppServerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    server.post(QStringLiteral("/echo"), AppServer::Caller::apiKeyOnly, [](const AppServer::Request& r) {
      return AppServer::Reply::json(200, QJsonObject{{QStringLiteral("got"), r.json}});
    });
    ApiConfig::setBaseUrl(server.baseUrl());
    ApiConfig::setApiKey(server.apiKey());
  }
  void TearDown() override {
    ApiConfig::resetForTest();
    AppServerClient::resetForTest();
  }

  // The error text of a request that must fail.
  QString failure(QFuture<AppServerReply> f) {
    // Waits up to 10000 ms. waitForFinished then rethrows the exception stored in the future, and
    // its message is returned; a future that completed normally is recorded as a test failure with
    // an empty string.
    EXPECT_TRUE(waitForFuture(f, 10000));
    try {
      f.waitForFinished();
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    ADD_FAILURE() << "the request succeeded";
    return {};
  }

  AppServer server;
};

TEST_F(AppServerClientTest, PostsJsonWithTheApiKey) {
  QFuture<AppServerReply> f = AppServerClient::post(QStringLiteral("/echo"), QJsonObject{{QStringLiteral("a"), 1}});
  ASSERT_TRUE(waitForFuture(f));
  EXPECT_EQ(f.result().status, 200);
  EXPECT_EQ(AppServerClient::decodeObject(f.result().body)[QStringLiteral("got")].toObject()[QStringLiteral("a")].toInt(), 1);
  ASSERT_EQ(server.requests().size(), 1);
  // Exactly one request reached the server, and the client labelled its body as JSON.
  EXPECT_EQ(server.requests()[0].headers.value("content-type"), "application/json");

  // Another key is refused by the server: the status reaches the caller.
  ApiConfig::setApiKey(QStringLiteral("0").repeated(64));
  QFuture<AppServerReply> refused = AppServerClient::post(QStringLiteral("/echo"), {});
  ASSERT_TRUE(waitForFuture(refused));
  // A refused key arrives as a normal result carrying status 403, not as an exception, unlike the
  // failures in the tests below.
  EXPECT_EQ(refused.result().status, 403);
}

TEST_F(AppServerClientTest, AServerThatDoesNotAnswerInTimeFailsTheRequest) {
  // A 300 ms first-byte limit against a 3000 ms server delay means the first-byte timeout, not the
  // total limit, ends the request.
  AppServerClient::setLimitsForTest({/*firstByteMs*/ 300, /*totalMs*/ 5000, /*maxBodyBytes*/ 1 << 20});
  server.setDelayMs(3000);
  EXPECT_TRUE(failure(AppServerClient::post(QStringLiteral("/echo"), {})).contains(QLatin1String("did not answer")));
}

TEST_F(AppServerClientTest, AnOversizedAnswerFailsTheRequest) {
  server.post(QStringLiteral("/big"), AppServer::Caller::apiKeyOnly, [](const AppServer::Request&) {
    AppServer::Reply r;
    r.body = QByteArray(5000, 'x');
    return r;
  });
  // The 5000-byte body exceeds the 4096-byte cap while the time limits are generous, so only the
  // size can fail the request.
  AppServerClient::setLimitsForTest({15000, 60000, /*maxBodyBytes*/ 4096});
  EXPECT_TRUE(failure(AppServerClient::post(QStringLiteral("/big"), {})).contains(QLatin1String("too large")));
}

TEST_F(AppServerClientTest, PlainHttpToAnotherMachineIsNeverTried) {
  ApiConfig::setBaseUrl(QStringLiteral("http://api.example.test"));
  EXPECT_TRUE(failure(AppServerClient::post(QStringLiteral("/echo"), {})).contains(QLatin1String("https")));
  // The refusal happens before any connection is made, so the local server records no request at
  // all.
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST(AppServerClientDecode, OnlyAUtf8JsonObjectDecodes) {
  EXPECT_EQ(AppServerClient::decodeObject(R"({"k":"v"})")[QStringLiteral("k")].toString(), QStringLiteral("v"));
  // An array, text that is not JSON, and an object whose string holds the byte 0xff, which is not
  // valid UTF-8, must each throw runtime_error.
  for (const QByteArray& bad : {QByteArray("[1]"), QByteArray("not json"), QByteArray("{\"k\":\"\xff\"}")}) {
    EXPECT_THROW(AppServerClient::decodeObject(bad), std::runtime_error) << bad.constData();
  }
}

}  // namespace
