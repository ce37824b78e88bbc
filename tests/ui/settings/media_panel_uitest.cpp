// test-main: widgets
#include "ui/settings/media_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/store/boxwell_service.h"
#include "support/fresh_state.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/naming_rule_sheet.h"
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_page_host.h"
#include "ui/settings/settings_rows.h"

namespace {

// Values under 1024 print as whole bytes. Larger ones are divided by 1024 per step and rounded
// half up to one decimal. For example, 1126/1024 ≈ 1.0996 gives 1.1, 1178/1024 ≈ 1.1504 gives 1.2,
// and 1280/1024 = 1.25 gives 1.3. The unit follows the raw byte count, so 1048575 still shows in
// KB and rounds up to "1024.0 KB".
TEST(MediaPanelText, FormatBytesRoundsHalfUpToOneDecimal) {
  struct Case {
    qint64 bytes;
    const char* text;
  };
  const Case cases[] = {{0, "0 B"},           {1023, "1023 B"},         {1024, "1.0 KB"},
                        {1280, "1.3 KB"},     {1126, "1.1 KB"},         {1177, "1.1 KB"},
                        {1178, "1.2 KB"},     {1048575, "1024.0 KB"},   {1048576, "1.0 MB"},
                        {1310720, "1.3 MB"},  {1073741823, "1024.0 MB"}, {1073741824, "1.0 GB"},
                        {1342177280, "1.3 GB"}};
  for (const Case& c : cases) EXPECT_EQ(MediaPanel::formatBytes(c.bytes), c.text) << c.bytes;
}

// An unknown rule falls back to the date-based text. Only "custom" adds the prefix in parentheses.
TEST(MediaPanelText, PreviewNamesTheStoredRule) {
  for (AppLanguage lang : {AppLanguage::en, AppLanguage::ko}) {
    const AppLocalizations& t = AppLocalizations::forLanguage(lang);
    EXPECT_EQ(MediaPanel::namingRulePreview("date", "Tavio", t), t.dateBased());
    EXPECT_EQ(MediaPanel::namingRulePreview("something else", "Tavio", t), t.dateBased());
    EXPECT_EQ(MediaPanel::namingRulePreview("original", "Tavio", t), t.originalFilename());
    EXPECT_EQ(MediaPanel::namingRulePreview("custom", "my", t), t.customPrefix() + " (my)");
  }
}

// Each test uses a fresh store in its own temporary folder; media files written there are what the
// panel measures.
class MediaPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(true);
    ASSERT_TRUE(FreshState::open(dir.path()));
  }
  void TearDown() override {
    delete nav;
    deleteOpenDialogs();
    FreshState::close();
  }
  void openPage() {
    page = pushSettingsPage(nav, OptionsScreen::media, QSize(900, 700));
    ASSERT_TRUE(page);
  }
  MediaPanel* panel() { return static_cast<MediaPanel*>(page->panel(OptionsScreen::media)); }
  SettingsTile* ruleTile() { return panel()->content()->findChild<SettingsTile*>("namingRuleTile"); }
  // Runs two passes, so work queued during the first pass also runs.
  void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  void writeBytes(const QString& rel, qint64 n) {
    // Parent folders are made first, because QFile does not create them.
    QDir(dir.path()).mkpath(QFileInfo(dir.filePath(rel)).path());
    QFile f(dir.filePath(rel));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(n, 'x'));
  }

  QTemporaryDir dir;
  Navigator* nav = nullptr;
  OptionsScreen* page = nullptr;
};

TEST_F(MediaPanelTest, TheSheetStoresTheRuleAndATrimmedPrefix) {
  openPage();
  EXPECT_EQ(ruleTile()->subtitle(), "Date-based");
  QTest::mouseClick(ruleTile(), Qt::LeftButton);
  NamingRuleSheet* sheet = visibleDialog<NamingRuleSheet>();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->selectedRule(), "date");
  EXPECT_FALSE(sheet->prefixField()->isVisible());
  // The prefix field is hidden while the rule is not custom, but it already holds the default
  // prefix.
  EXPECT_EQ(sheet->prefixField()->text(), "Tavio");

  // The third option is the custom rule; choosing it stores the rule at once.
  QTest::mouseClick(sheet->options()[2], Qt::LeftButton);
  settle();
  EXPECT_EQ(BoxwellService::getDownloadNamingRule(), "custom");
  EXPECT_TRUE(sheet->isVisible());  // a choice does not close it
  EXPECT_TRUE(sheet->prefixField()->isVisible());
  EXPECT_EQ(ruleTile()->subtitle(), "Custom prefix (Tavio)");

  sheet->prefixField()->selectAll();
  // selectAll makes the typed text replace the default prefix.
  QTest::keyClicks(sheet->prefixField(), "  my  ");
  settle();
  EXPECT_EQ(BoxwellService::getDownloadCustomPrefix(), "my");
  // The stored prefix is trimmed, while the example is built from the field's raw text.
  EXPECT_EQ(sheet->customExample(), "  my  _yyyyMMdd_HHmmss");
  EXPECT_EQ(ruleTile()->subtitle(), "Custom prefix (my)");

  // Clearing the field stores nothing: the last prefix stays.
  sheet->prefixField()->clear();
  settle();
  EXPECT_EQ(BoxwellService::getDownloadCustomPrefix(), "my");
  EXPECT_EQ(ruleTile()->subtitle(), "Custom prefix (my)");

  // A press outside closes it.
  QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(450, 60));
  EXPECT_TRUE(QTest::qWaitFor([] { return !visibleDialog<NamingRuleSheet>(); }, 2000));
}

TEST_F(MediaPanelTest, SizesAreMeasuredOncePerOpening) {
  writeBytes("memo_images/a.png", 1280);
  writeBytes("thumbnails/t.jpg", 1048576);
  openPage();
  // Sizes are measured asynchronously after the page opens.
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->sizes().has_value(); }, 5000));
  settle();
  // Entries come in the order Image, Video, Audio, Thumbnail, and kinds with no files written
  // report 0.
  const QList<QPair<QString, qint64>> expected{{"Image", 1280}, {"Video", 0}, {"Audio", 0}, {"Thumbnail", 1048576}};
  EXPECT_EQ(*panel()->sizes(), expected);
  QStringList shown;
  for (QLabel* l : panel()->content()->findChildren<QLabel*>("size")) shown << l->text();
  // The labels follow the same order, formatted by formatBytes.
  EXPECT_EQ(shown, (QStringList{"1.3 KB", "0 B", "0 B", "1.0 MB"}));

  // Deleting the cache leaves the measured size until the page is opened again.
  QTest::mouseClick(panel()->content()->findChild<QPushButton*>("deleteThumbnailCache"), Qt::LeftButton);
  ConfirmDialog* ask = visibleDialog<ConfirmDialog>();
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->titleLabel()->text(), "Delete Thumbnail Cache");
  QTest::mouseClick(ask->confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return MessageBar::current(page) && MessageBar::current(page)->text() == "Thumbnail cache deleted."; },
      5000));
  EXPECT_TRUE(QDir(dir.filePath("thumbnails")).isEmpty());
  // After the deletion, the stored measurement still shows the old thumbnail size.
  EXPECT_EQ(panel()->sizes()->at(3).second, 1048576);
  delete nav;
  nav = nullptr;
  // Reopening measures again and finds the emptied folder at 0.
  openPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return panel()->sizes().has_value(); }, 5000));
  EXPECT_EQ(panel()->sizes()->at(3).second, 0);
}

}  // namespace
