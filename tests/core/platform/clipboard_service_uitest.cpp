// test-main: gui
#include "core/platform/clipboard_service.h"

#include <gtest/gtest.h>

#include "support/future_wait.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

void putMime(QMimeData* mime) { QGuiApplication::clipboard()->setMimeData(mime); }

TEST(ClipboardService, FileLists) {
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile("/tmp/a b.png"), QUrl("https://example.com/x"),
                 QUrl::fromLocalFile("/tmp/c.txt")});
  putMime(mime);
  EXPECT_EQ(ClipboardService::getClipboardFiles(), (QStringList{"/tmp/a b.png", "/tmp/c.txt"}));

  // An empty list (or one of web addresses only) is none, not an empty list.
  mime = new QMimeData;
  mime->setUrls({});
  putMime(mime);
  EXPECT_FALSE(ClipboardService::getClipboardFiles());
  mime = new QMimeData;
  mime->setUrls({QUrl("https://example.com/x")});
  putMime(mime);
  EXPECT_FALSE(ClipboardService::getClipboardFiles());
}

TEST(ClipboardService, Images) {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(ClipboardService::setImageBytes(pngOf(image)));
  const auto bytes = ClipboardService::getClipboardImage();
  ASSERT_TRUE(bytes);
  QImage back;
  ASSERT_TRUE(back.loadFromData(*bytes, "PNG"));
  EXPECT_EQ(back.size(), image.size());
  EXPECT_EQ(back.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_FALSE(ClipboardService::getClipboardFiles());

  EXPECT_FALSE(ClipboardService::setImageBytes("not an image"));
  ASSERT_TRUE(ClipboardService::setText(QStringLiteral("plain")));
  EXPECT_FALSE(ClipboardService::getClipboardImage());
}

TEST(ClipboardService, Text) {
  ASSERT_TRUE(ClipboardService::setText(QStringLiteral("https://example.com/\u00E9")));
  EXPECT_EQ(ClipboardService::getClipboardText(), QStringLiteral("https://example.com/\u00E9"));
  ClipboardService::setText(QString());
  EXPECT_FALSE(ClipboardService::getClipboardText());
}

// A copied secret is marked for clipboard managers and is gone after its time, unless the user has
// copied something else meanwhile.
TEST(ClipboardService, SecretsAreMarkedAndExpire) {
  ASSERT_TRUE(ClipboardService::setSecretText(QStringLiteral("pin 1234"), 30));
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(mime);
  EXPECT_EQ(mime->data("x-kde-passwordManagerHint"), QByteArray("secret"));
  EXPECT_EQ(ClipboardService::getClipboardText(), QStringLiteral("pin 1234"));
  spinEventLoop(120);
  EXPECT_FALSE(ClipboardService::getClipboardText());

  ASSERT_TRUE(ClipboardService::setSecretText(QStringLiteral("pin 1234"), 30));
  ClipboardService::setText(QStringLiteral("mine now"));
  spinEventLoop(120);
  EXPECT_EQ(ClipboardService::getClipboardText(), QStringLiteral("mine now"));

  // A second secret with the same text, copied after a different one, is not cleared by the first timer.
  ASSERT_TRUE(ClipboardService::setSecretText(QStringLiteral("first"), 30));
  ASSERT_TRUE(ClipboardService::setSecretText(QStringLiteral("second"), 100000));
  spinEventLoop(120);
  EXPECT_EQ(ClipboardService::getClipboardText(), QStringLiteral("second"));
}

}  // namespace
