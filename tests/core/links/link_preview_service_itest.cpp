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

// A page with both a <title> and og tags, the description written content-first and the image as a
// root-relative path, so one fetch covers precedence, entity decoding and address resolution.
const QByteArray kPage =
    "<html><head><title>Fallback</title>"
    "<meta property=\"og:title\" content=\"Tom &amp; Jerry\">"
    "<meta content=\"A cat and a mouse\" property=\"og:description\">"
    "<meta property=\"og:image\" content=\"/i.png\"></head></html>";

class LinkPreviewServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh temporary directory per test holds the Boxwell files, so no cache carries over
    // between tests.
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(server.listen());
    installPolicy();
    // The store is pointed at that directory before any test calls LinkPreviewService::init.
    boxwell::Boxwell::instance().init(home.path().toStdString());
  }

  // Kept apart from SetUp so that restart and the restart step of
  // CachesSuccessesOnlyAndSurvivesARestart can install it again after resetForTest and before
  // init.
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
    // The service is reset before its boxes are closed, so nothing from this test reaches the next
    // one.
    LinkPreviewService::resetForTest();
    closeCache();
  }

  void closeCache() {
    auto& store = boxwell::Boxwell::instance();
    // Only open boxes are closed, since tests that never call init leave them unopened.
    for (const char* name : {LinkPreviewService::kCacheBox, LinkPreviewService::kCacheOrderBox})
      if (store.isBoxOpen(name)) store.box(name).close();
  }

  boxwell::Box<Value>& cache() { return boxwell::Boxwell::instance().box(LinkPreviewService::kCacheBox); }
  boxwell::Box<Value>& order() { return boxwell::Boxwell::instance().box(LinkPreviewService::kCacheOrderBox); }

  // A restart: the boxes are closed and read again from their files.
  void restart() {
    LinkPreviewService::resetForTest();
    closeCache();
    auto& store = boxwell::Boxwell::instance();
    if (store.isBoxOpen(LinkPreviewService::kCacheOrderBox)) store.box(LinkPreviewService::kCacheOrderBox).close();
    installPolicy();
    LinkPreviewService::init();
  }

  // The five-field map the cache keeps for an entry, with imageUrl null, used to seed a cache by
  // hand.
  static Value stored(const QString& url, const std::string& title, const std::string& description = "d") {
    boxwell::ValueMap map;
    map.set("url", url.toStdString());
    map.set("title", title);
    map.set("description", description);
    map.set("imageUrl", Value());
    map.set("domain", "site.test");
    return map;
  }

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
  // The domain column shows how the fallback names the host: as parsed (the mapped literal without
  // brackets), the whole text when it is no URL, and empty when the URL has no host.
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
    // A refused address yields exactly the fallback preview, not an error.
    EXPECT_EQ(data, LinkPreviewService::fallbackPreview(c.url)) << c.url.toStdString();
    EXPECT_EQ(data.url, c.url);
    EXPECT_EQ(data.domain, c.domain) << c.url.toStdString();
  }
  // Every refusal happened before any connection.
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
    // Answers 403 to the crawler agent and the page to any other agent, so a success proves the
    // retry switched agents.
    if (r.headers.value("user-agent").startsWith("facebookexternalhit")) return Reply{403, {}, "no"};
    return Reply{200, {}, kPage};
  });
  server.route("/limited", Reply{429, {}, kPage});
  server.route("/broken", Reply{500, {}, kPage});

  EXPECT_EQ(fetch(site("/picky")).title, QStringLiteral("Tom & Jerry"));
  // Two requests: the crawler's refusal and the browser-agent retry.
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
  // This policy admits every address, so only the timeout can end the fetch.
  quick.addressAllowed = [](const QHostAddress&) { return true; };
  quick.timeoutMs = 300;
  LinkPreviewService::setFetchPolicyForTest(quick);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(fetch(site("/slow")), LinkPreviewService::fallbackPreview(site("/slow")));
  // A hang is neither a 403 nor a 429, so no retry doubles the wait, and one 300 ms limit keeps
  // the call under two seconds.
  EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(LinkPreviewServiceTest, CachesSuccessesOnlyAndSurvivesARestart) {
  // init opens the cache boxes; without it, as the next test shows, nothing is cached.
  LinkPreviewService::init();
  server.route("/p", Reply{200, {}, kPage});
  server.route("/fail", Reply{404, {}, {}});

  const LinkPreviewData first = fetch(site("/p"));
  EXPECT_EQ(fetch(site("/p")), first);
  // The second fetch was served from the cache.
  EXPECT_EQ(server.count("/p"), 1);

  fetch(site("/fail"));
  fetch(site("/fail"));
  // Failures are fetched again every time and leave no entry.
  EXPECT_EQ(server.count("/fail"), 2);
  EXPECT_FALSE(cache().containsKey(site("/fail").toStdString()));

  // The stored map form.
  const auto stored = cache().getValue(site("/p").toStdString());
  ASSERT_TRUE(stored && stored->getIf<boxwell::ValueMap>());
  const boxwell::ValueMap& map = *stored->getIf<boxwell::ValueMap>();
  // Five fields: url, title, description, imageUrl and domain, the same shape stored() builds.
  EXPECT_EQ(map.size(), 5u);
  EXPECT_EQ(map.find("title")->asString(), "Tom & Jerry");

  // A restart: the box is read again from its file.
  LinkPreviewService::resetForTest();
  closeCache();
  installPolicy();
  // Same directory and a fresh init, so the entry must come back from the file written before.
  LinkPreviewService::init();
  EXPECT_EQ(fetch(site("/p")), first);
  // Still one request, so the reloaded entry served the fetch.
  EXPECT_EQ(server.count("/p"), 1);
}

TEST_F(LinkPreviewServiceTest, WithoutTheCacheBoxEveryCallFetches) {
  server.route("/p", Reply{200, {}, kPage});
  fetch(site("/p"));
  fetch(site("/p"));
  // Without init no cache box is open, so both calls reach the server.
  EXPECT_EQ(server.count("/p"), 2);
}

TEST_F(LinkPreviewServiceTest, LongUrlsAreNeverStored) {
  LinkPreviewService::init();
  server.route("/long", Reply{200, {}, kPage});
  // A 260-character query makes this address too long to be stored as a cache key.
  const QString url = site("/long?q=" + QString(260, QLatin1Char('a')));
  EXPECT_EQ(fetch(url).title, QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(fetch(url).title, QStringLiteral("Tom & Jerry"));
  // Both fetches reach the server.
  EXPECT_EQ(server.count("/long"), 2);
  EXPECT_EQ(cache().length(), 1u);  // only the version
}

TEST_F(LinkPreviewServiceTest, AnUnreadableEntryIsFetchedAgain) {
  LinkPreviewService::init();
  server.route("/p", Reply{200, {}, kPage});
  // A value that is no map cannot be read as a preview, so it is passed over and the page is
  // fetched.
  cache().putValue(site("/p").toStdString(), Value(42));
  EXPECT_EQ(fetch(site("/p")).title, QStringLiteral("Tom & Jerry"));
  EXPECT_EQ(server.count("/p"), 1);
}

TEST_F(LinkPreviewServiceTest, HostilePagesNeitherStallNorPoisonTheCache) {
  LinkPreviewService::init();
  // Just under 2 MiB of og:a tag openings that never close; the body is read in full and offers no
  // usable tag.
  QByteArray flood;
  while (flood.size() < 2 * 1024 * 1024 - 64) flood += "<meta property=\"og:a\" ";
  const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const QByteArray tags = "<meta property=\"og:title\" content=\"Gotcha\">";
  // A 5000-character title, a 1.9 MB description and an image address of over 3000 characters, so
  // title and description are cut and the image is dropped.
  const QByteArray huge = "<meta property=\"og:title\" content=\"" + QByteArray(5000, 't') +
                          "\"><meta property=\"og:description\" content=\"" + QByteArray(1900 * 1000, 'd') +
                          "\"><meta property=\"og:image\" content=\"https://cdn.test/" + QByteArray(3000, 'i') + "\">";
  Reply overflow;
  // 7fffffffffffffff announces a chunk far larger than what follows; the tags after it must not
  // reach a preview.
  overflow.raw = chunked + "5\r\nhello\r\n7fffffffffffffff\r\n" + tags;
  Reply wrapped;  // 2^64 + 5: a size that wraps to a small one
  wrapped.raw = chunked + "10000000000000005\r\n" + tags + "\r\n0\r\n\r\n";
  Reply malformed;
  // Size 5 covers only "<meta" of the tag, so the next bytes are not the CRLF that must end a
  // chunk.
  malformed.raw = chunked + "5\r\n" + tags + "\r\n0\r\n\r\n";
  Reply cutShort;
  // A size 100 bytes larger than the tags, and then the connection closes inside the chunk.
  cutShort.raw = chunked + QByteArray::number(tags.size() + 100, 16) + "\r\n" + tags;
  server.route("/flood", Reply{200, {}, flood});
  server.route("/overflow", overflow);
  server.route("/wrapped", wrapped);
  server.route("/malformed", malformed);
  server.route("/cut-short", cutShort);
  server.route("/huge", Reply{200, {}, huge});

  // The flood is read (it simply has no tags) within the test's wait.
  const LinkPreviewData flooded = fetch(site("/flood"));
  EXPECT_FALSE(flooded.title);
  for (const char* path : {"/overflow", "/wrapped", "/malformed", "/cut-short"}) {
    const QString url = site(QString::fromLatin1(path));
    EXPECT_EQ(fetch(url), LinkPreviewService::fallbackPreview(url)) << path;
    // A failed page leaves no cache entry.
    EXPECT_FALSE(cache().containsKey(url.toStdString())) << path;
  }

  // A huge description is kept only as far as a card shows; an over-long image address is left out.
  const LinkPreviewData big = fetch(site("/huge"));
  ASSERT_TRUE(big.title && big.description);
  EXPECT_EQ(big.title->size(), LinkPreviewService::kMaxTitleLength);
  EXPECT_EQ(big.description->size(), LinkPreviewService::kMaxDescriptionLength);
  EXPECT_FALSE(big.imageUrl);
  // After a restart the stored, already cut preview is returned without a new request.
  restart();
  EXPECT_EQ(fetch(site("/huge")), big);
  EXPECT_EQ(server.count("/huge"), 1);
}

TEST_F(LinkPreviewServiceTest, TheCacheKeepsTheNewestEntriesWithinItsCaps) {
  // A cache written before the caps: more entries than allowed, some without an order record
  // (they count as the oldest), one with a 1.9 MB description.
  const int cap = LinkPreviewService::kMaxEntries;
  {
    auto& box = boxwell::Boxwell::instance().openBox(LinkPreviewService::kCacheBox);
    auto& orderBox = boxwell::Boxwell::instance().openBox(LinkPreviewService::kCacheOrderBox);
    // Version 3 is the one init writes (see InitEmptiesACacheOfAnotherVersion), so init keeps
    // these entries instead of emptying the box.
    box.putValue(LinkPreviewService::kCacheVersionKey, Value(3));
    std::vector<std::pair<boxwell::Key, Value>> entries, sequences;
    // Worked numbers: cap + 11 entries go in (cap + 10 numbered plus big); numbers 0, 1 and 2 get
    // no sequence, the rest get 1000 + i and big gets 5000, so reaching cap means dropping 11:
    // those three, then 3 through 10.
    for (int i = 0; i < cap + 10; ++i) {
      const QString url = QStringLiteral("https://e.test/%1").arg(i, 4, 10, QLatin1Char('0'));
      entries.emplace_back(url.toStdString(), stored(url, "t" + std::to_string(i)));
      if (i >= 3) sequences.emplace_back(url.toStdString(), Value(std::int64_t(1000 + i)));
    }
    entries.emplace_back("https://e.test/big", stored("https://e.test/big", "big", std::string(1900 * 1000, 'd')));
    sequences.emplace_back("https://e.test/big", Value(std::int64_t(5000)));
    box.putAllValues(entries);
    orderBox.putAllValues(sequences);
  }
  restart();
  EXPECT_EQ(cache().length(), size_t(cap) + 1);  // the entries and the version
  // Out went the three without an order, then the eight lowest sequences.
  for (int gone : {0, 1, 2, 3, 10})
    EXPECT_FALSE(cache().containsKey(QStringLiteral("https://e.test/%1").arg(gone, 4, 10, QLatin1Char('0')).toStdString()))
        << gone;
  // 0011 carries the lowest surviving sequence, 1011, so it is next in line to go.
  EXPECT_TRUE(cache().containsKey("https://e.test/0011"));
  const auto big = cache().getValue("https://e.test/big");
  ASSERT_TRUE(big && big->getIf<boxwell::ValueMap>());
  // The 1.9 MB description is cut to kMaxDescriptionLength on load.
  EXPECT_EQ(big->getIf<boxwell::ValueMap>()->find("description")->asString().size(),
            size_t(LinkPreviewService::kMaxDescriptionLength));
  EXPECT_EQ(big->getIf<boxwell::ValueMap>()->size(), 5u);  // the stored form is unchanged

  // A new page pushes out the oldest; the order survives a restart.
  server.route("/p", Reply{200, {}, kPage});
  // Adding /p puts the cache one over its cap and evicts 0011, the lowest sequence.
  fetch(site("/p"));
  EXPECT_FALSE(cache().containsKey("https://e.test/0011"));
  EXPECT_TRUE(cache().containsKey(site("/p").toStdString()));
  restart();
  server.route("/q", Reply{200, {}, kPage});
  // After the restart /q evicts 0012, so the sequences were read back from the order box.
  fetch(site("/q"));
  EXPECT_FALSE(cache().containsKey("https://e.test/0012"));
  EXPECT_TRUE(cache().containsKey(site("/p").toStdString()));
  EXPECT_EQ(cache().length(), size_t(cap) + 1);
  // The order box holds one record per entry and none for the version key.
  EXPECT_EQ(order().length(), size_t(cap));
}

TEST_F(LinkPreviewServiceTest, InitEmptiesACacheOfAnotherVersion) {
  {
    auto& box = boxwell::Boxwell::instance().openBox(LinkPreviewService::kCacheBox);
    box.putValue(LinkPreviewService::kCacheVersionKey, Value(2));
    // An entry written under version 2.
    box.putValue("https://old.example/", Value("stale"));
  }
  LinkPreviewService::init();
  // Only the version key is left, and it now holds 3.
  EXPECT_EQ(cache().length(), 1u);
  EXPECT_EQ(cache().getValue(LinkPreviewService::kCacheVersionKey)->asInt(), 3);

  // The current version keeps its entries.
  cache().putValue("https://kept.example/", Value("x"));
  // A second init under the current version keeps even an entry that is a plain string.
  LinkPreviewService::init();
  EXPECT_EQ(cache().length(), 2u);
}

}  // namespace
