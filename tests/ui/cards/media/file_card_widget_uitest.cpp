// test-main: widgets
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/store/path_service.h"
#include "core/platform/system_file_opener.h"
#include "core/base/futures.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/media/file_card_widget.h"
#include "ui/viewers/player_message.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/pdf_viewer_screen.h"
#include "ui/viewers/text_viewer_screen.h"

namespace {

// Hooks the system opener and the run confirmation. Each records what it was given in opened or
// asked and returns openResult or allowRun, which a test can change between taps. Player messages
// land in messages.
class FileCardWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppShell::localeNotifier().set(QStringLiteral("en"));
    PathService::initWithBasePath(dir.path());
    QDir(dir.path()).mkpath("files");
    SystemFileOpener::setOpenerForTest([this](const QString& path) {
      opened.append(path);
      return openResult;
    });
    FileCardWidget::setConfirmRunForTest([this](QWidget*, const QString& name) {
      asked.append(name);
      return Futures::ready(allowRun);
    });
    PlayerMessage::setSinkForTest([this](const QString& text, int) { messages.append(text); });
  }
  void TearDown() override {
    SystemFileOpener::setOpenerForTest({});
    FileCardWidget::setConfirmRunForTest({});
    PlayerMessage::setSinkForTest({});
    PathService::resetForTest();
  }
  // Writes bytes to a path under the base folder, adds the owner execute bit when asked, and
  // returns the absolute path the widget is expected to open.
  QString put(const QString& stored, const QByteArray& bytes = "x", bool executable = false) {
    const QString path = dir.path() + "/" + stored;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
  }
  static void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  QTemporaryDir dir;
  QStringList opened, asked, messages;
  SystemFileOpener::Result openResult{true, {}};
  bool allowRun = false;
};

// displayName drops one leading run of digits followed by an underscore and accepts either slash.
// 12_34_a.txt becomes 34_a.txt, while _a.txt (no digits) and 2024report.pdf (no underscore) stay
// whole, and 123_ leaves an empty name.
TEST_F(FileCardWidgetTest, DisplayNameDropsTheStoredPrefix) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"files/1741180029120_report.pdf", "report.pdf"},
      {"files\\1741180029120_report.pdf", "report.pdf"},  // stored by a Windows device
      {"files/report.pdf", "report.pdf"},
      {"files/12_34_a.txt", "34_a.txt"},  // first match only
      {"files/_a.txt", "_a.txt"},
      {"files/2024report.pdf", "2024report.pdf"},
      {"files/123_", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileCardWidget::displayName(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
  }
}

// 1536 bytes show as 1.5 KB (1536 / 1024). Once the file is removed, the same card's sizeText
// returns empty, and a path leading out of the base folder gets no size either.
TEST_F(FileCardWidgetTest, SizeIsReadAtEveryBuild) {
  put("files/1_a.bin", QByteArray(1536, 'x'));
  FileCardWidget card("files/1_a.bin", false, false);
  EXPECT_EQ(card.sizeText(), QStringLiteral("1.5 KB"));
  QFile::remove(dir.path() + "/files/1_a.bin");
  EXPECT_EQ(card.sizeText(), QString());  // deleted: name without a size
  FileCardWidget outside("../elsewhere/1_a.bin", false, false);
  EXPECT_EQ(outside.sizeText(), QString());
}

// Where a tap on a file goes, by extension and by whether the side panel can be shown.
TEST_F(FileCardWidgetTest, OpensByKind) {
  // Where each tap ends up: side panel content, a pushed viewer page, or the system opener.
  enum class Goes { panelPdf, panelText, pagePdf, pageText, system };
  struct Case {
    const char* stored;
    bool wide;
    Goes goes;
  };
  // Extensions match regardless of case (.PDF, .CSV), and .json, .xml and .md count as text. A
  // .docx and a name with no extension go to the system opener whether or not the panel is
  // available.
  const Case cases[] = {
      {"files/1_report.pdf", true, Goes::panelPdf},  {"files/1_report.PDF", false, Goes::pagePdf},
      {"files/1_notes.txt", true, Goes::panelText},  {"files/1_data.CSV", false, Goes::pageText},
      {"files/1_a.json", true, Goes::panelText},     {"files/1_a.xml", false, Goes::pageText},
      {"files/1_a.md", true, Goes::panelText},       {"files/1_letter.docx", true, Goes::system},
      {"files/1_letter.docx", false, Goes::system},  {"files/1_README", false, Goes::system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.wide ? " wide" : " narrow"));
    opened.clear();
    const QString absolute = put(c.stored);
    Navigator nav;
    auto* root = new QWidget;
    nav.setRoot(root);
    auto* card = new FileCardWidget(QString::fromUtf8(c.stored), false, false, root);
    SidePanelContentPtr content;
    // Only wide cases set onOpenMedia; that callback being present is what sends a viewer to the
    // side panel instead of a page.
    if (c.wide) card->onOpenMedia = [&](SidePanelContentPtr s) { content = std::move(s); };
    card->tap();
    settle();
    switch (c.goes) {
      case Goes::panelPdf:
      case Goes::panelText:
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->type, c.goes == Goes::panelPdf ? SidePanelType::pdf : SidePanelType::text);
        EXPECT_EQ(content->filePath, absolute);
        break;
      case Goes::pagePdf: {
        auto* page = qobject_cast<PdfViewerScreen*>(nav.topPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->filePath(), absolute);
        break;
      }
      case Goes::pageText: {
        auto* page = qobject_cast<TextViewerScreen*>(nav.topPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->filePath(), absolute);
        break;
      }
      case Goes::system:
        EXPECT_EQ(opened, QStringList{absolute});
        EXPECT_EQ(nav.depth(), 0);
        EXPECT_EQ(content, nullptr);
        break;
    }
    // None of these kinds asks for run confirmation.
    EXPECT_TRUE(asked.isEmpty());
  }
}

// The opener's failure text is shown after "Cannot open file: ".
TEST_F(FileCardWidgetTest, SystemFailureShowsItsMessage) {
  put("files/1_letter.docx");
  openResult = {false, QStringLiteral("No application is available to open letter.docx")};
  FileCardWidget card("files/1_letter.docx", false, false);
  card.tap();
  settle();
  EXPECT_EQ(messages, QStringList{"Cannot open file: No application is available to open letter.docx"});
}

// Files that could run need confirmation. They are found by extension (.exe, .lnk even after .pdf,
// .sh, .desktop), by a #! first line, or by the owner execute bit. A decline opens nothing, an
// accept opens the file once, and the prompt is given the display name.
TEST_F(FileCardWidgetTest, FilesThatWouldRunAskFirst) {
  struct Case {
    const char* stored;
    QByteArray bytes;
    bool executable;
  };
  const Case cases[] = {
      {"files/1_setup.exe", "MZ", false},
      {"files/1_invoice.pdf.lnk", "x", false},
      {"files/1_run.sh", "echo hi", false},
      {"files/1_app.desktop", "[Desktop Entry]", false},
      {"files/1_tool", "#!/bin/sh\necho hi\n", false},  // a script by its content
      {"files/1_blob.dat", "x", true},                  // the executable bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    opened.clear();
    asked.clear();
    put(c.stored, c.bytes, c.executable);
    FileCardWidget card(QString::fromUtf8(c.stored), false, false);
    allowRun = false;
    card.tap();
    settle();
    EXPECT_EQ(asked, QStringList{FileCardWidget::displayName(QString::fromUtf8(c.stored))});
    EXPECT_TRUE(opened.isEmpty());  // declined: nothing opens
    allowRun = true;
    card.tap();
    settle();
    EXPECT_EQ(opened.size(), 1);
  }
}

// A veiled card's click asks to reveal and opens nothing. After setVeil(true, true), the same
// click pushes the PDF viewer page, since no onOpenMedia is set.
TEST_F(FileCardWidgetTest, VeiledCardTapAsksToRevealAndOpensNothing) {
  put("files/1_report.pdf");
  Navigator nav;
  auto* root = new QWidget;
  nav.setRoot(root);
  auto* card = new FileCardWidget("files/1_report.pdf", true, false, root);
  nav.resize(400, 300);
  nav.show();
  int reveals = 0;
  card->onSecuredTap = [&] { ++reveals; };
  card->resize(300, 52);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(reveals, 1);
  EXPECT_EQ(nav.depth(), 0);
  card->setVeil(true, true);
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(100, 20));
  EXPECT_EQ(reveals, 1);
  EXPECT_EQ(nav.depth(), 1);
}

}  // namespace
