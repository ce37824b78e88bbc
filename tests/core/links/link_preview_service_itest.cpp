// test-main: core
#include "core/links/link_preview_service.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "boxwell/box/boxwell.h"
#include "core/links/url_guard.h"
#include "support/future_wait.h"
#include "support/loopback_http_server.h"

namespace {

using Reply = LoopbackHttpServer::Reply;
using boxwell::Value;

const QByteArray kPage =
    "<html><head><title>Fallback</title>"
    "<meta property=\"og:title\" content=\"Tom &amp; Jerry\">"
    "<meta content=\"A cat and a mouse\" property=\"og:description\">"
    "<meta property=\"og:image\" content=\"/i.png\"></head></html>";

class LinkPreviewServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(server.listen());
    installPolicy();
    boxwell::Boxwell::instance().init(home.path().toStdString());
  }

  void installPolicy() {
    HttpFetchPolicy policy;
    // "site.test" stands for a public web site served by the loopback server.
    policy.resolve = [](const QString& host) {
      QList<QHostAddress> out;
      if (host == QLatin1String("site.test")) out.append(QHostAddress::LocalHost);
      if (host == QLatin1String("mesh.test")) out.append(QHostAddress(QStringLiteral("100.64.0.7")));
      return QtFuture::makeReadyFuture(out);
    };
    policy.addressAllowed = [](const QHostAddress& a) {
      return a == QHostAddress::LocalHost || UrlGuard::isPublicAddress(a);
    };
    policy.timeoutMs = 2000;
    LinkPreviewService::setFetchPolicyForTest(policy);
  }

  void TearDown() override {
    LinkPreviewService::resetForTest();
    closeCache();
  }

  void closeCache() {
    auto& store = boxwell::Boxwell::instance();
    if (store.isBoxOpen(LinkPreviewService::kCacheBox)) store.box(LinkPreviewService::kCacheBox).close();
  }

  boxwell::Box<Value>& cache() { return boxwell::Boxwell::instance().box(LinkPreviewService::kCacheBox); }

  LinkPreviewData fetch(const QString& url) {
    auto future = LinkPreviewService::fetchPreview(url);
    EXPECT_TRUE(waitForFuture(future));
    return future.result();
  }

  QString site(const QString& path) { return server.url(QStringLiteral("site.test"), path); }

  QTemporaryDir home;
  LoopbackHttpServer server;
};

TEST_F(LinkPreviewServiceTest, RefusedAddressesGiveTheFallbackWithoutARequest) {
  struct Case {
    QString url;
    QString domain;
  };
  const QString port = QString::number(server.port());
  const QList<Case> cases = {
      {"ftp://site.test/x", "site.test"},
      {"http://localhost:" + port + "/", "localhost"},
      {"http://127.0.0.1:" + port + "/", "127.0.0.1"},
      {"http://10.1.2.3/", "10.1.2.3"},
      {"http://172.20.0.1/", "172.20.0.1"},
      {"http://192.168.1.1/", "192.168.1.1"},
      {"http://169.254.0.1/", "169.254.0.1"},
      {"http://0.1.2.3/", "0.1.2.3"},
      {"http://mesh.test:" + port + "/", "mesh.test"},
      {"http://[::ffff:127.0.0.1]:" + port + "/", "::ffff:127.0.0.1"},
      {"http://exa mple.com/", "http://exa mple.com/"},  // no URL: the whole text
      {"http:///path", ""},
  };
  for (const Case& c : cases) {
    const LinkPreviewData data = fetch(c.url);
    EXPECT_EQ(data, LinkPreviewService::fallbackPreview(c.url)) << c.url.toStdString();
    EXPECT_EQ(data.url, c.url);
    EXPECT_EQ(data.domain, c.domain) << c.url.toStdString();
  }
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LinkPreviewServiceTest, ReadsThePageWithTheCrawlerAgent) {
  server.route("/p", Reply{200, {{"Content-Type", "text/html; charset=utf-8"}}, kPage});
  const LinkPreviewData data = fetch(site("/p"));
  EXPECT_EQ(data.url, site("/p"));
  EXPECT_EQ(data.domain, QStringLiteral("site.test"));
  EXPECT_EQ(data.title, QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(data.description, QStringLiteral("A cat and a mouse"));
  EXPECT_EQ(data.imageUrl, QStringLiteral("http://site.test/i.png"));  // no port carried over
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].headers.value("user-agent"), LinkPreviewService::kCrawlerUserAgent);
}

TEST_F(LinkPreviewServiceTest, RetriesOnceWithABrowserAgent) {
  server.route("/picky", [](const LoopbackHttpServer::Request& r) {
    if (r.headers.value("user-agent").startsWith("facebookexternalhit")) return Reply{403, {}, "no"};
    return Reply{200, {}, kPage};
  });
  server.route("/limited", Reply{429, {}, kPage});
  server.route("/broken", Reply{500, {}, kPage});

  EXPECT_EQ(fetch(site("/picky")).title, QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(server.count("/picky"), 2);
  EXPECT_EQ(server.requests().last().headers.value("user-agent"), LinkPreviewService::kBrowserUserAgent);

  EXPECT_EQ(fetch(site("/limited")), LinkPreviewService::fallbackPreview(site("/limited")));
  EXPECT_EQ(server.count("/limited"), 2);  // two requests at most
  EXPECT_EQ(fetch(site("/broken")), LinkPreviewService::fallbackPreview(site("/broken")));
  EXPECT_EQ(server.count("/broken"), 1);  // only 403 and 429 are retried
}

TEST_F(LinkPreviewServiceTest, GivesUpAtTheTimeLimit) {
  Reply hang;
  hang.hang = true;
  server.route("/slow", hang);
  HttpFetchPolicy quick;
  quick.resolve = [](const QString&) { return QtFuture::makeReadyFuture(QList<QHostAddress>{QHostAddress::LocalHost}); };
  quick.addressAllowed = [](const QHostAddress&) { return true; };
  quick.timeoutMs = 300;
  LinkPreviewService::setFetchPolicyForTest(quick);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(fetch(site("/slow")), LinkPreviewService::fallbackPreview(site("/slow")));
  EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(LinkPreviewServiceTest, CachesSuccessesOnlyAndSurvivesARestart) {
  LinkPreviewService::init();
  server.route("/p", Reply{200, {}, kPage});
  server.route("/fail", Reply{404, {}, {}});

  const LinkPreviewData first = fetch(site("/p"));
  EXPECT_EQ(fetch(site("/p")), first);
  EXPECT_EQ(server.count("/p"), 1);

  fetch(site("/fail"));
  fetch(site("/fail"));
  EXPECT_EQ(server.count("/fail"), 2);
  EXPECT_FALSE(cache().containsKey(site("/fail").toStdString()));

  // The stored map form.
  const auto stored = cache().getValue(site("/p").toStdString());
  ASSERT_TRUE(stored && stored->getIf<boxwell::ValueMap>());
  const boxwell::ValueMap& map = *stored->getIf<boxwell::ValueMap>();
  EXPECT_EQ(map.size(), 5u);
  EXPECT_EQ(map.find("title")->asString(), "Tom & Jerry");

  // A restart: the box is read again from its file.
  LinkPreviewService::resetForTest();
  closeCache();
  installPolicy();
  LinkPreviewService::init();
  EXPECT_EQ(fetch(site("/p")), first);
  EXPECT_EQ(server.count("/p"), 1);
}

TEST_F(LinkPreviewServiceTest, WithoutTheCacheBoxEveryCallFetches) {
  server.route("/p", Reply{200, {}, kPage});
  fetch(site("/p"));
  fetch(site("/p"));
  EXPECT_EQ(server.count("/p"), 2);
}

TEST_F(LinkPreviewServiceTest, LongUrlsAreNeverStored) {
  LinkPreviewService::init();
  server.route("/long", Reply{200, {}, kPage});
  const QString url = site("/long?q=" + QString(260, QLatin1Char('a')));
  EXPECT_EQ(fetch(url).title, QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(fetch(url).title, QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(server.count("/long"), 2);
  EXPECT_EQ(cache().length(), 1u);  // only the version
}

TEST_F(LinkPreviewServiceTest, AnUnreadableEntryIsFetchedAgain) {
  LinkPreviewService::init();
  server.route("/p", Reply{200, {}, kPage});
  cache().putValue(site("/p").toStdString(), Value(42));
  EXPECT_EQ(fetch(site("/p")).title, QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(server.count("/p"), 1);
}

TEST_F(LinkPreviewServiceTest, InitEmptiesACacheOfAnotherVersion) {
  {
    auto& box = boxwell::Boxwell::instance().openBox(LinkPreviewService::kCacheBox);
    box.putValue(LinkPreviewService::kCacheVersionKey, Value(2));
    box.putValue("https://old.example/", Value("stale"));
  }
  LinkPreviewService::init();
  EXPECT_EQ(cache().length(), 1u);
  EXPECT_EQ(cache().getValue(LinkPreviewService::kCacheVersionKey)->asInt(), 3);

  // The current version keeps its entries.
  cache().putValue("https://kept.example/", Value("x"));
  LinkPreviewService::init();
  EXPECT_EQ(cache().length(), 2u);
}

}  // namespace
