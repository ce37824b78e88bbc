// test-main: widgets
#include "ui/composer/attachment_strip.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/store/path_service.h"
#include "ui/composer/attachment_tile.h"
#include "ui/composer/link_card_tile.h"
#include "ui/composer/url_chip.h"
#include "ui/composer/url_chip_row.h"

namespace {

// Screenshots for a look at the widgets go where TAVIO_SHOTS_DIR points, when it is set.
void maybeSave(QWidget& w, const char* name) {
  // The variable is read on every call, so an unset or empty value skips the grab entirely and
  // tests run without writing anything.
  const QString dir = qEnvironmentVariable("TAVIO_SHOTS_DIR");
  // The file name is built from the given name, so "strip" is saved as composerparts-strip.png; a
  // failed save is ignored.
  if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QStringLiteral("composerparts-%1.png").arg(name)));
}

// Each test gets its own temporary base directory for PathService, one real image on disk, and an
// attachment set that covers images, videos, audio and files.
class Strip : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data.isValid());
    // PathService is pointed at the temporary directory before the image is written, so relative
    // paths such as memo_images/... resolve inside it; TearDown resets it so later tests do not
    // inherit this base.
    PathService::initWithBasePath(data.path());
    QDir(data.path()).mkpath("memo_images");
    QImage img(120, 90, QImage::Format_RGB32);
    img.fill(QColor(0x3F, 0x7F, 0xBF));
    // Only the first image path has a real file behind it; the second is left absent so the
    // strip's broken-tile case is exercised.
    ASSERT_TRUE(img.save(data.filePath("memo_images/1700000000000_sea.png")));

    attachments.imagePaths = {"memo_images/1700000000000_sea.png", "memo_images/missing.png"};
    attachments.videoPaths = {"videos/1700000000001_clip.mp4"};
    attachments.audioPaths = {"audios/1700000000002_voice.m4a"};
    attachments.filePaths = {"files/1700000000003_Quarterly report 2026.pdf"};
    // Keys take the form "<kind>:<index>". They are listed file before image, so the first test
    // can check that tile order follows strip order rather than this list.
    attachments.securedMediaKeys = {"file:0", "img:0"};
  }
  void TearDown() override { PathService::resetForTest(); }

  QTemporaryDir data;
  ComposerAttachments attachments;
};

TEST_F(Strip, ShowsTilesInStripOrderWithTheirMarks) {
  AttachmentStrip strip;
  // The height comes from the strip's own constant so the tiles lay out at their normal size.
  strip.resize(720, AttachmentStrip::kHeight);
  strip.setContent(attachments, {"https://example.com/a", "not a url"});
  strip.show();

  QStringList keys;
  // A star is appended to each secured tile's key, so one comparison checks both the tile order
  // and the marks.
  for (AttachmentTile* t : strip.mediaTiles()) keys.append(t->item().key() + (t->isSecured() ? "*" : ""));
  EXPECT_EQ(keys, (QStringList{"img:0*", "img:1", "vid:0", "aud:0", "file:0*"}));
  // Image loading finishes later, so the broken state is only checked once both image tiles report
  // loaded.
  ASSERT_TRUE(QTest::qWaitFor([&] { return strip.mediaTiles().at(0)->isLoaded() && strip.mediaTiles().at(1)->isLoaded(); }));
  EXPECT_FALSE(strip.mediaTiles().at(0)->isBroken());
  EXPECT_TRUE(strip.mediaTiles().at(1)->isBroken());  // a missing file stays attached, drawn broken
  // Both link strings get a card, including the one that is not a URL, and its text is kept as
  // given.
  ASSERT_EQ(strip.linkCardTiles().size(), 2);
  EXPECT_EQ(strip.linkCardTiles().at(1)->url(), "not a url");
  maybeSave(strip, "strip");

  // Rebuilding replaces the tiles.
  strip.setContent(ComposerAttachments{}, {"https://example.com/a"});
  // An empty attachment set clears the media tiles, and the single URL leaves exactly one card.
  EXPECT_TRUE(strip.mediaTiles().isEmpty());
  EXPECT_EQ(strip.linkCardTiles().size(), 1);
}

TEST_F(Strip, ReportsCloseBadgesAndLongPresses) {
  AttachmentStrip strip;
  strip.resize(720, AttachmentStrip::kHeight);
  strip.setContent(attachments, {"https://a.com", "https://b.com"});
  strip.show();
  // The two media signals carry (kind, index); the link card signal carries only the card index.
  QSignalSpy removed(&strip, &AttachmentStrip::removeMediaRequested);
  QSignalSpy toggled(&strip, &AttachmentStrip::securedToggleRequested);
  QSignalSpy cardRemoved(&strip, &AttachmentStrip::removeLinkCardRequested);

  // Index 3 is the audio tile, given the order img:0, img:1, vid:0, aud:0, file:0.
  AttachmentTile* audio = strip.mediaTiles().at(3);
  QTest::mouseClick(audio, Qt::LeftButton, {}, audio->closeBadgeRect().center());
  ASSERT_EQ(removed.size(), 1);
  EXPECT_EQ(removed.at(0).at(0).toString(), "aud");
  EXPECT_EQ(removed.at(0).at(1).toInt(), 0);

  // A plain click on the tile body does nothing; holding it toggles the secured mark, once.
  AttachmentTile* image = strip.mediaTiles().at(1);
  // The point (20, 60) is taken as the tile body, away from the close badge.
  QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(20, 60));
  EXPECT_EQ(toggled.size(), 0);
  QTest::mousePress(image, Qt::LeftButton, {}, QPoint(20, 60));
  // The toggle arrives while the button is still held; the wait allows four times the long-press
  // threshold so a slow event loop still passes.
  EXPECT_TRUE(toggled.wait(AttachmentTile::kLongPressMs * 4));
  QTest::mouseRelease(image, Qt::LeftButton, {}, QPoint(20, 60));
  // The count is still one after the release, so releasing does not toggle a second time.
  ASSERT_EQ(toggled.size(), 1);
  EXPECT_EQ(toggled.at(0).at(0).toString(), "img");
  EXPECT_EQ(toggled.at(0).at(1).toInt(), 1);
  // The removal count is unchanged, so the long press was not also taken as a badge click.
  EXPECT_EQ(removed.size(), 1);

  // Card index 1 is the second URL, so the removal signal must report 1.
  LinkCardTile* card = strip.linkCardTiles().at(1);
  QTest::mouseClick(card, Qt::LeftButton, {}, card->closeBadgeRect().center());
  ASSERT_EQ(cardRemoved.size(), 1);
  EXPECT_EQ(cardRemoved.at(0).at(0).toInt(), 1);
}

// Only a leading digit run followed by an underscore is removed, and only once: "12_notes.txt"
// keeps its own digits, names with no digit prefix or with a bare leading underscore stay whole,
// and a backslash also counts as a separator.
TEST(AttachmentTile, FileNamesLoseTheImportPrefixOnly) {
  const std::pair<QString, QString> cases[] = {
      {"files/1700000000000_report.pdf", "report.pdf"},
      {"files/1700000000000_12_notes.txt", "12_notes.txt"},
      {"files/report_1.pdf", "report_1.pdf"},
      {"files/_x.pdf", "_x.pdf"},
      {"files\\1700000000000_win.doc", "win.doc"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(AttachmentTile::displayFileName(path), expected) << path.toStdString();
}

// A parsable host comes back lower-cased with any trailing dot kept; text whose host does not
// parse, or has no host, comes back unchanged.
TEST(UrlChip, LabelIsTheHostOrTheWholeText) {
  const std::pair<QString, QString> cases[] = {
      {"https://www.example.com/a?b=c", "www.example.com"},
      {"HTTP://Example.COM.", "example.com."},
      {"https://a.com)", "https://a.com)"},  // not a valid host
      {"https://", "https://"},
      {"http://[bad", "http://[bad"},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(UrlChip::hostLabel(url), expected) << url.toStdString();
}

// Both clicks go to the second chip, first on its close mark and then near its left edge at x =
// 12, which is taken as the chip body.
TEST(UrlChipRow, TapConvertsAndCloseMarkDismisses) {
  UrlChipRow row;
  row.resize(600, UrlChipRow::kHeight);
  row.setUrls({"https://example.com/page", "http://b.org"});
  row.show();
  ASSERT_EQ(row.chips().size(), 2);
  QSignalSpy tapped(&row, &UrlChipRow::chipTapped);
  QSignalSpy dismissed(&row, &UrlChipRow::chipDismissed);
  maybeSave(row, "chips");

  UrlChip* second = row.chips().at(1);
  QTest::mouseClick(second, Qt::LeftButton, {}, second->closeMarkRect().center());
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(12, second->height() / 2));
  // Each click raised exactly one signal of its own kind, so a click on the close mark is not also
  // counted as a tap.
  ASSERT_EQ(dismissed.size(), 1);
  EXPECT_EQ(dismissed.at(0).at(0).toString(), "http://b.org");
  ASSERT_EQ(tapped.size(), 1);
  EXPECT_EQ(tapped.at(0).at(0).toString(), "http://b.org");

  // Setting a shorter list rebuilds the chips to match it.
  row.setUrls({"http://b.org"});
  EXPECT_EQ(row.chips().size(), 1);
}

}  // namespace
