// test-main: widgets
#include "ui/cards/link_card_widget.h"

#include <QBuffer>
#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "boxwell/box/boxwell.h"
#include "core/platform/clipboard_service.h"
#include "core/links/link_image_loader.h"
#include "core/links/link_preview_service.h"
#include "support/loopback_http_server.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/message_bar.h"
#include "ui/cards/memo_card_state.h"

namespace {

using Reply = LoopbackHttpServer::Reply;

// Serves pages from a loopback server under the name site.test. The fetch policy resolves only
// that host, to loopback, and allows only the loopback address, for previews and images alike. The
// 3000 ms fetch timeout stays below the 5000 ms waits in waitFor.
class LinkCardWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.listen());
    HttpFetchPolicy policy;
    policy.resolve = [](const QString& host) {
      QList<QHostAddress> out;
      if (host == QLatin1String("site.test")) out.append(QHostAddress::LocalHost);
      return QtFuture::makeReadyFuture(out);
    };
    policy.addressAllowed = [](const QHostAddress& a) { return a == QHostAddress::LocalHost; };
    policy.timeoutMs = 3000;
    LinkPreviewService::setFetchPolicyForTest(policy);
    LinkImageLoader::setFetchPolicyForTest(policy);

    // An 8x8 blue PNG served at /i.png, the image the test pages point to.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server.route("/i.png", Reply{200, {{"Content-Type", "image/png"}}, pngBytes});
  }
  // Resets both services that SetUp gave a test fetch policy.
  void TearDown() override {
    LinkPreviewService::resetForTest();
    LinkImageLoader::resetForTest();
  }

  // A minimal page carrying og:title and og:image meta tags. The title defaults to "A page", and
  // an empty title leaves the tag's content empty.
  QByteArray page(const QString& image, const QString& title = QStringLiteral("A page")) {
    return ("<html><head><meta property=\"og:title\" content=\"" + title + "\">" +
            "<meta property=\"og:image\" content=\"" + image + "\"></head></html>").toUtf8();
  }
  QString site(const QString& path) { return server.url(QStringLiteral("site.test"), path); }
  static MemoPtr memoWith(const QStringList& urls) {
    const DateTime d = DateTime::local(2025, 1, 2);
    return Memo::create("m", "links", d, d, d, {.linkCardUrls = urls});
  }
  // Waits only while the card still reports loading or a pending image. A card that has already
  // shown its preview or image is then not left waiting for a signal that came before the spy
  // existed. Pass image false when no image wait is wanted.
  static void waitFor(LinkCardWidget& card, bool image) {
    if (card.isLoading()) {
      QSignalSpy spy(&card, &LinkCardWidget::previewShown);
      ASSERT_TRUE(spy.wait(5000));
    }
    if (image && card.isImagePending()) {
      QSignalSpy spy(&card, &LinkCardWidget::imageShown);
      ASSERT_TRUE(spy.wait(5000));
    }
  }

  LoopbackHttpServer server;
  QByteArray pngBytes;
};

// Two widgets for one URL: the server's counters show one request for the page and one for its
// image, while both cards end with the image and the title.
TEST_F(LinkCardWidgetTest, TwoCardsOfOneUrlShareOneFetch) {
  server.route("/p", Reply{200, {{"Content-Type", "text/html"}}, page(site("/i.png"))});
  MemoCardState state(memoWith({site("/p"), site("/p")}));
  LinkCardWidget first(&state, site("/p"));
  LinkCardWidget second(&state, site("/p"));
  EXPECT_TRUE(first.isLoading());
  // The host label is filled from the URL while the preview is still loading.
  EXPECT_EQ(first.findChild<ElidedLabel*>(QStringLiteral("host"))->text(), QStringLiteral("site.test"));
  waitFor(first, true);
  waitFor(second, true);
  EXPECT_EQ(server.count("/p"), 1);
  EXPECT_EQ(server.count("/i.png"), 1);
  EXPECT_FALSE(first.image().isNull());
  EXPECT_FALSE(second.image().isNull());
  EXPECT_EQ(second.findChild<ElidedLabel*>(QStringLiteral("title"))->text(), QStringLiteral("A page"));
}

// Page /p points its image at a file: address, and /q at an ftp: address on this same server and
// path, with an empty title. /i.png is still never requested, so only the scheme can have stopped
// it.
TEST_F(LinkCardWidgetTest, AnImageAddressThatIsNotHttpIsNeverRequested) {
  const QString port = QString::number(server.port());
  server.route("/p", Reply{200, {}, page("file:///etc/hostname")});
  server.route("/q", Reply{200, {}, page("ftp://site.test:" + port + "/i.png", QString())});
  MemoCardState state(memoWith({site("/p"), site("/q")}));
  LinkCardWidget p(&state, site("/p"));
  LinkCardWidget q(&state, site("/q"));
  waitFor(p, true);
  waitFor(q, true);
  EXPECT_TRUE(p.image().isNull());
  EXPECT_TRUE(q.image().isNull());
  EXPECT_EQ(server.count("/i.png"), 0);
  // Without image or title the card still shows the domain row.
  EXPECT_EQ(q.findChild<ElidedLabel*>(QStringLiteral("title")), nullptr);
  EXPECT_EQ(q.findChild<ElidedLabel*>(QStringLiteral("domain"))->text(), QStringLiteral("site.test"));
}

// A string that is no URL: the preview fails and the domain row shows the string itself.
TEST_F(LinkCardWidgetTest, AFailedPreviewShowsTheHost) {
  MemoCardState state(memoWith({QStringLiteral("not a url at all")}));
  LinkCardWidget card(&state, QStringLiteral("not a url at all"));
  waitFor(card, false);
  EXPECT_EQ(card.findChild<ElidedLabel*>(QStringLiteral("domain"))->text(), QStringLiteral("not a url at all"));
}

// The window is shown so that the menu sheet and the message bar can be found under it. copyUrl
// copies the exact address, query included, and shows "Copied".
TEST_F(LinkCardWidgetTest, CopyUrlPutsTheAddressOnTheClipboard) {
  AppShell::localeNotifier().set(QStringLiteral("en"));
  QWidget window;
  window.resize(400, 300);
  MemoCardState state(memoWith({QStringLiteral("https://example.test/a?b=1")}));
  auto* card = new LinkCardWidget(&state, QStringLiteral("https://example.test/a?b=1"), &window);
  window.show();
  card->showMenu();
  auto* sheet = window.findChild<QDialog*>(QStringLiteral("linkCardMenu"));
  ASSERT_NE(sheet, nullptr);
  sheet->findChild<QPushButton*>(QStringLiteral("copyUrl"))->click();
  EXPECT_EQ(ClipboardService::getClipboardText(), QStringLiteral("https://example.test/a?b=1"));
  ASSERT_NE(MessageBar::current(&window), nullptr);
  EXPECT_EQ(MessageBar::current(&window)->text(), QStringLiteral("Copied"));
}

}  // namespace
