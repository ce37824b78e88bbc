// test-main: gui
#include "core/links/link_image_loader.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include "core/links/url_guard.h"
#include "support/future_wait.h"
#include "support/loopback_http_server.h"

namespace {

using Reply = LoopbackHttpServer::Reply;

// Encodes a solid w by h image as PNG bytes, so each test controls the dimensions the loader sees.
QByteArray png(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class LinkImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    HttpFetchPolicy policy;
    // "site.test" stands for a public web site served by the loopback server.
    policy.resolve = [](const QString& host) {
      QList<QHostAddress> out;
      if (host == QLatin1String("site.test")) out.append(QHostAddress::LocalHost);
      if (host == QLatin1String("mesh.test")) out.append(QHostAddress(QStringLiteral("100.64.0.7")));
      return QtFuture::makeReadyFuture(out);
    };
    policy.addressAllowed = [](const QHostAddress& a) { return a == QHostAddress::LocalHost || UrlGuard::isPublicAddress(a); };
    policy.timeoutMs = 3000;
    // The loader keeps this policy for all later loads; TearDown's resetForTest undoes it before
    // the next test.
    LinkImageLoader::setFetchPolicyForTest(policy);
  }
  void TearDown() override { LinkImageLoader::resetForTest(); }

  QImage load(const QString& address) {
    QFuture<QImage> f = LinkImageLoader::load(address);
    EXPECT_TRUE(waitForFuture(f));
    // A future that finished without a result counts as no image.
    return f.resultCount() ? f.result() : QImage();
  }
  QString site(const QString& path) { return server.url(QStringLiteral("site.test"), path); }

  LoopbackHttpServer server;
};

TEST_F(LinkImageLoaderTest, AddressesThatMayNotBeFetchedAreNeverRequested) {
  server.route("/i.png", Reply{200, {{"Content-Type", "image/png"}}, png(4, 4)});
  const QString port = QString::number(server.port());
  const QStringList refused = {
      "ftp://site.test:" + port + "/i.png",
      "file:///etc/hostname",
      "javascript:alert(1)",
      "data:image/png;base64," + QString::fromLatin1(png(2, 2).toBase64()),
      "//site.test:" + port + "/i.png",
      "site.test:" + port + "/i.png",
      "http://127.0.0.1:" + port + "/i.png",
      "http://localhost:" + port + "/i.png",
      "http://mesh.test:" + port + "/i.png",  // a name that resolves into the mesh range
      "",
  };
  // Other schemes, addresses without a scheme, loopback by name and by literal, a mesh-range name
  // and the empty string each yield a null image.
  for (const QString& address : refused) {
    EXPECT_TRUE(load(address).isNull()) << address.toStdString();
  }
  // Every refusal happened before any connection, since the server logged nothing.
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_FALSE(load(site("/i.png")).isNull());  // the same image from an allowed address
  // Exactly one request, the one for the allowed load.
  EXPECT_EQ(server.count("/i.png"), 1);
}

TEST_F(LinkImageLoaderTest, FetchesEachAddressOnceAndTurnsFailuresIntoNoImage) {
  // 3000 pixels wide and sent without a Content-Type, so the loader must go by the bytes, not the
  // header.
  server.route("/i.png", Reply{200, {}, png(3000, 10)});
  server.route("/text", Reply{200, {{"Content-Type", "image/png"}}, "<html>not an image</html>"});
  server.route("/missing", Reply{404, {}, png(4, 4)});
  server.route("/huge", Reply{200, {}, QByteArray(LinkImageLoader::kMaxBytes + 1, 'x')});

  const QImage wide = load(site("/i.png"));
  EXPECT_EQ(wide.width(), LinkImageLoader::kMaxWidth);  // decoded at a bounded size
  EXPECT_FALSE(load(site("/i.png")).isNull());
  // The second load of the same address is answered without a request.
  EXPECT_EQ(server.count("/i.png"), 1);

  // Bytes that do not decode despite an image Content-Type, a 404 even with a valid PNG body, and
  // a body one byte over kMaxBytes each end as a null image.
  for (const char* path : {"/text", "/missing", "/huge"}) {
    EXPECT_TRUE(load(site(QString::fromLatin1(path))).isNull()) << path;
  }
}

}  // namespace
