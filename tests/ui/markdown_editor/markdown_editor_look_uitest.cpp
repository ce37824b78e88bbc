// test-main: widgets
// Renders the editor with every block type, light and dark, in both languages, and the slash
// menu; the pictures go where TAVIO_SHOTS_DIR points (for people to look at).
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/store/path_service.h"
#include "support/fresh_state.h"
#include "ui/kit/app_shell.h"
#include "ui/markdown_editor/markdown_block_editor.h"
#include "ui/markdown_editor/markdown_editor_screen.h"

namespace {

// One document with every block type, a local and a remote image, an HTML comment and Korean text.
const char* kDocument =
    "# Trip plan\n\nA paragraph with **bold**, *italic*, ~~struck~~, `code` and a [link](https://example.org).\n\n"
    "## Packing\n\n- [x] passport\n- [ ] charger\n  - [ ] cable\n\n- socks\n- shirts\n\n1. book train\n2. book hotel\n\n"
    "> Travel light.\n\n```python\nprint(\"hello\")\n```\n\n```\n```\n\n---\n\n| Day | Place |\n|---|:-:|\n| 1 | Seoul |\n| 2 | Busan |\n\n"
    "![map](map.png)\n\n![remote](https://example.org/x.png)\n\n<!-- kept as written -->\n\n한국어 문장도 씁니다.\n";

// Saves a picture only when TAVIO_SHOTS_DIR is set, as markdown-<name>.png. Without it the test
// only exercises the rendering.
void keep(QWidget* w, const QString& name) {
  const QString folder = qEnvironmentVariable("TAVIO_SHOTS_DIR");
  if (!folder.isEmpty()) w->grab().save(folder + "/markdown-" + name + ".png");
}

}  // namespace

TEST(MarkdownEditorLook, EveryBlockTypeInBothThemesAndLanguages) {
  // The temporary folder becomes the app state root. md_files is created because the memo's
  // relative path and its image live there.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(FreshState::open(dir.path()));
  QDir(dir.path()).mkpath(QStringLiteral("md_files"));
  // A local map.png so the relative image reference renders real content.
  QImage map(200, 90, QImage::Format_RGB32);
  map.fill(QColor(0x88, 0xbb, 0xee));
  {
    QPainter p(&map);
    p.drawText(map.rect(), Qt::AlignCenter, QStringLiteral("map.png"));
  }
  map.save(dir.filePath(QStringLiteral("md_files/map.png")));
  QFile f(dir.filePath(QStringLiteral("md_files/doc.md")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kDocument);
  f.close();

  // Four rounds: light and dark, each in English and Korean.
  for (const bool dark : {false, true}) {
    for (const char* lang : {"en", "ko"}) {
      // The shell is reset each round before the theme and locale are set and the theme is
      // applied.
      FreshState::englishShell(true);
      AppShell::themeNotifier().set(dark ? ThemeMode::dark : ThemeMode::light);
      AppShell::localeNotifier().set(QString::fromLatin1(lang));
      AppShell::applyTheme();
      MemoPtr memo = Memo::create(QStringLiteral("m"), QStringLiteral("Trip plan"), DateTime::local(2025, 3, 10),
                                  DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 10),
                                  {.mdFilePath = QStringLiteral("md_files/doc.md")});
      MarkdownEditorScreen::Fields fields;
      fields.filePath = dir.filePath(QStringLiteral("md_files/doc.md"));
      fields.editingMemo = memo;
      fields.readOnly = true;  // looking only: nothing is saved
      MarkdownEditorScreen screen(fields);
      screen.resize(760, 1500);
      screen.show();
      // Loading finishes asynchronously, so the test waits up to 5 seconds and then requires that
      // no load error occurred.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.isLoading(); }, 5000));
      ASSERT_TRUE(screen.loadError().isEmpty());
      QApplication::processEvents();
      keep(&screen, QStringLiteral("blocks-%1-%2").arg(dark ? "dark" : "light", lang));

      // The slash menu, filtered by a Korean keyword.
      MarkdownBlockEditor editor;
      editor.resize(520, 360);
      editor.show();
      editor.setFocus();
      QTest::keyClicks(&editor, QStringLiteral("Type / for blocks"));
      QTest::keyClick(&editor, Qt::Key_Return);
      QTest::keyClicks(&editor, QStringLiteral("/"));
      ASSERT_TRUE(editor.slashMenuVisible());
      keep(&editor, QStringLiteral("slash-%1-%2").arg(dark ? "dark" : "light", lang));
      QInputMethodEvent commit;
      commit.setCommitString(QStringLiteral("목록"));
      QCoreApplication::sendEvent(&editor, &commit);
      // The "목록" keyword gives three items whether the locale is English or Korean.
      EXPECT_EQ(editor.slashMenuItems().size(), 3);
      keep(&editor, QStringLiteral("slash-filtered-%1-%2").arg(dark ? "dark" : "light", lang));
    }
  }
  FreshState::close();
}
