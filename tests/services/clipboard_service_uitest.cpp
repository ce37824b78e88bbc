// test-main: gui
#include "services/clipboard_service.h"

#include <gtest/gtest.h>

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

}  // namespace
