// test-main: widgets
#include "ui/viewers/text_viewer_screen.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ui/kit/app_shell.h"

namespace {

// Each row pairs a path with the name the viewer should show. A single leading run of ASCII digits
// followed by "_" is dropped from the last segment, both slash styles split segments, and a name
// made only of that prefix becomes empty.
TEST(TextViewerScreenName, DisplayNameTable) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/data/files/1712345678901_notes.txt", "notes.txt"},
      {"/data/files/notes.txt", "notes.txt"},
      {"C:\\Users\\me\\Documents\\files\\17_report_2024.md", "report_2024.md"},
      {"/data/files/123abc_x.txt", "123abc_x.txt"},   // digits must run up to the "_"
      {"/data/files/_x.txt", "_x.txt"},
      {"/data/files/2024_", ""},
      {"/data/files/12_34_x.txt", "34_x.txt"},         // one leading run only
      {"/data/files/١٢_x.txt", "١٢_x.txt"},             // only ASCII digits count
  };
  // The path is streamed into the failure message so a failing row can be identified.
  for (const Case& c : cases)
    EXPECT_EQ(TextViewerScreen::displayName(QString::fromUtf8(c.path)), QString::fromUtf8(c.name)) << c.path;
}

// Each test gets a fresh temporary directory and the English locale, so the error texts compared
// below are the English ones.
class TextViewerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    AppShell::localeNotifier().set(QStringLiteral("en"));
  }

  // Creates the file inside the per-test temporary directory and returns its full path. The QFile
  // is closed when it goes out of scope, so the bytes are on disk before the viewer reads them.
  QString write(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }

  // The spy is attached before show(), and count() is checked before wait(). This way a loaded
  // signal sent during show is counted rather than waited for in vain, and every case gets at most
  // five seconds to load.
  std::unique_ptr<TextViewerScreen> open(const QString& path, std::function<void()> onClose = {}) {
    auto v = std::make_unique<TextViewerScreen>(path, std::move(onClose));
    QSignalSpy loaded(v.get(), &TextViewerScreen::loaded);
    v->resize(500, 600);
    v->show();
    EXPECT_TRUE(loaded.count() > 0 || loaded.wait(5000));
    return v;
  }

  QTemporaryDir dir;
};

TEST_F(TextViewerScreenTest, HowEachFileIsShown) {
  using S = TextViewerScreen::State;
  struct Case {
    QString name;
    QByteArray bytes;
    S state;
  };
  const Case cases[] = {
      {"1_a.MD", "# Title\n\n*x*", S::markdown},     // the extension test ignores case
      {"1_b.txt", "# not a heading", S::plain},       // markdown syntax in a txt stays as it is
      {"1_c.txt", "", S::plain},                      // an empty file is an empty page, not an error
      {"1_d.txt", "caf\xE9", S::failed},              // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    auto v = open(write(c.name, c.bytes));
    EXPECT_EQ(v->state(), c.state);
    if (c.state == S::plain) {
      EXPECT_EQ(v->document()->toPlainText(), QString::fromUtf8(c.bytes));
    }
    if (c.state == S::markdown) {
      // The heading and the emphasised paragraph lose their markup, and the two blocks are joined
      // by one newline.
      EXPECT_EQ(v->document()->toPlainText(), QStringLiteral("Title\nx"));
    }
    if (c.state == S::failed) {
      auto* error = v->findChild<QLabel*>(QStringLiteral("error"));
      // "caf" fills bytes 0 to 2, so 0xE9 at byte 3 is the first byte that is not valid UTF-8.
      EXPECT_EQ(error->text(), QStringLiteral("Cannot open file: Invalid UTF-8 data at byte 3"));
    }
  }
  // The file is never written, so the failure comes from opening it; only the prefix is checked
  // because the rest of the text depends on the system error.
  auto gone = open(dir.filePath("gone.txt"));
  EXPECT_EQ(gone->state(), S::failed);
  EXPECT_TRUE(gone->findChild<QLabel*>(QStringLiteral("error"))->text().startsWith("Cannot open file: "));
}

TEST_F(TextViewerScreenTest, MarkdownFromPeersShowsNoHtmlAndLoadsNothing) {
  const QString picture = write("pic.png", QByteArray("not really a png"));
  // The Markdown mixes raw HTML, an image from a local file URL and an image from a loopback
  // address on port 9.
  const QByteArray md = "<b>raw</b>\n\n![local](" + QUrl::fromLocalFile(picture).toEncoded() +
                        ")\n\n![remote](http://127.0.0.1:9/x.png)\n";
  auto v = open(write("n.md", md));
  ASSERT_EQ(v->state(), TextViewerScreen::State::markdown);
  EXPECT_TRUE(v->document()->toPlainText().contains(QStringLiteral("<b>raw</b>")));  // shown as text
  v->grab();  // lays the document out and draws it, images included
  // Even after drawing, neither image may exist as a document resource.
  EXPECT_FALSE(v->document()->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture)).isValid());
  EXPECT_FALSE(v->document()->resource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:9/x.png")).isValid());
}

TEST_F(TextViewerScreenTest, SidePanelCloseCallsOnClose) {
  int closed = 0;
  auto v = open(write("a.txt", "x"), [&] { ++closed; });
  // The side panel's close button is found by its object name.
  v->findChild<QToolButton*>(QStringLiteral("close"))->click();
  EXPECT_EQ(closed, 1);
}

}  // namespace
