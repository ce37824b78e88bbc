/*
 * Checks TextFileLoader's strict UTF-8 decoding and its file reading. decodeUtf8 returns the text,
 * or nothing plus an error naming the offset of the first bad sequence. read adds missing-file and
 * size-limit handling, and returns a Content whose text is unset whenever its error is filled.
 */
#include "core/media/text_file_loader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(TextFileLoaderDecode, Utf8Table) {
  struct Case {
    QByteArray bytes;
    std::optional<QString> text;  // nothing: an error naming `offset`
    int offset = -1;
  };
  // The offset is where the bad sequence starts. In "latin-1 caf\xE9", eleven ASCII bytes come
  // first, so the lone 0xE9 is at 11. A sequence cut at the end is reported at its lead byte, 4.
  // Empty input decodes to an empty string, not to nothing.
  const Case cases[] = {
      {"", QString()},
      {"plain ascii\n", QStringLiteral("plain ascii\n")},
      {"\xED\x95\x9C\xEA\xB8\x80 \xF0\x9F\x98\x80", QStringLiteral("한글 😀")},
      {"\xEF\xBB\xBF" "bom", QStringLiteral("bom")},  // a byte-order mark is not text
      {"ok \xFF", std::nullopt, 3},                  // never a UTF-8 byte
      {"\xC0\xAF", std::nullopt, 0},                 // overlong "/"
      {"ab\xE0\x80\xAF", std::nullopt, 2},           // overlong, three bytes
      {"\xED\xA0\x80", std::nullopt, 0},             // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt, 0},         // past U+10FFFF
      {"cut \xE2\x82", std::nullopt, 4},             // sequence cut at the end
      {"\xE2\x28\xA1", std::nullopt, 0},             // bad continuation byte
      {"latin-1 caf\xE9", std::nullopt, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toHex().toStdString());
    QString error;
    const std::optional<QString> text = TextFileLoader::decodeUtf8(c.bytes, &error);
    EXPECT_EQ(text, c.text);
    if (c.text) {
      EXPECT_TRUE(error.isEmpty());
    } else {
      EXPECT_EQ(error, QStringLiteral("Invalid UTF-8 data at byte %1").arg(c.offset));
    }
  }
}

TEST(TextFileLoaderRead, MissingTooLargeAndEmptyFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TextFileLoader::Content missing = TextFileLoader::read(dir.filePath("gone.txt"));
  EXPECT_FALSE(missing.text.has_value());
  EXPECT_FALSE(missing.error.isEmpty());

  QFile big(dir.filePath("big.txt"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  big.write(QByteArray(101, 'x'));
  big.close();
  // The limit is inclusive: 101 bytes are refused at a limit of 100 and read at 101.
  const TextFileLoader::Content refused = TextFileLoader::read(big.fileName(), 100);
  EXPECT_FALSE(refused.text.has_value());
  EXPECT_TRUE(refused.error.contains(QLatin1String("too large")));
  EXPECT_EQ(TextFileLoader::read(big.fileName(), 101).text, QString(101, QLatin1Char('x')));

  QFile empty(dir.filePath("empty.txt"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // An empty file gives an empty text, not an error.
  EXPECT_EQ(TextFileLoader::read(empty.fileName()).text, QString());
}

}  // namespace
