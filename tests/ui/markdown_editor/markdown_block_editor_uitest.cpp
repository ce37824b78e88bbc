// test-main: widgets
#include "ui/markdown_editor/markdown_block_editor.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include "core/text/markdown_decoder.h"
#include "core/text/markdown_encoder.h"
#include "ui/kit/app_shell.h"

namespace {

// Sets the locale to English so slash-menu names read as "Code Block". It shows and focuses the
// editor so key clicks reach it, and registers the CJK interceptor before any input-method events
// are sent.
class BlockEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppShell::localeNotifier().set(QStringLiteral("en"));
    editor.resize(700, 500);
    editor.show();
    editor.setFocus();
    editor.registerCjkInterceptor();
  }

  // Encodes the editor's current block document, so assertions check what would be saved.
  QString markdown() const { return MarkdownEncoder::encode(editor.blockDocument()); }
  void type(const QString& text) { QTest::keyClicks(&editor, text); }

  MarkdownBlockEditor editor;
};

// A non-empty preedit gets a Cursor attribute at its end. The commit string is set only when
// given, so calling this with an empty preedit and a commit string finishes a composition.
void ime(QWidget* target, const QString& preedit, const QString& commit = {}) {
  QList<QInputMethodEvent::Attribute> attrs;
  if (!preedit.isEmpty()) attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1);
  QInputMethodEvent e(preedit, attrs);
  if (!commit.isEmpty()) e.setCommitString(commit);
  QCoreApplication::sendEvent(target, &e);
}

}  // namespace

// What typing at the start of a paragraph turns it into.
TEST_F(BlockEditorTest, CharacterShortcutsMakeBlocks) {
  struct Case {
    const char* typed;
    const char* markdown;
  };
  // Shortcuts apply only at the start of a line: "not - a list" stays a paragraph. "* item" is
  // written back as "- item". Text typed after "```" ends up inside the code block, not as its
  // language.
  const Case cases[] = {
      {"# Title", "# Title\n"},
      {"### Small", "### Small\n"},
      {"- item", "- item\n"},
      {"* item", "- item\n"},
      {"3. third", "3. third\n"},
      {"[] task", "- [ ] task\n"},
      {"[x] done", "- [x] done\n"},
      {"> said", "> said\n"},
      {"a **b** c", "a **b** c\n"},
      {"use `x` here", "use `x` here\n"},
      {"not - a list", "not - a list\n"},
      {"---", "---\n"},
      {"```", "```\n\n```\n"},
      {"```x", "```\nx\n```\n"},
  };
  for (const Case& c : cases) {
    // Every case starts from a blank document so that no case sees what an earlier one left
    // behind.
    editor.loadDocument(BlockDocument::blank());
    type(QString::fromUtf8(c.typed));
    EXPECT_EQ(markdown().toStdString(), c.markdown) << c.typed;
  }
}

TEST_F(BlockEditorTest, EnterContinuesListsAndLeavesThemFromAnEmptyItem) {
  type(QStringLiteral("[] one"));
  QTest::keyClick(&editor, Qt::Key_Return);
  type(QStringLiteral("two"));
  QTest::keyClick(&editor, Qt::Key_Return);
  QTest::keyClick(&editor, Qt::Key_Return);  // empty item: back to a paragraph
  type(QStringLiteral("after"));
  // New task items come unchecked, and the encoder puts a blank line between them. The second
  // Return on the empty item turned it into a paragraph.
  EXPECT_EQ(markdown().toStdString(), "- [ ] one\n\n- [ ] two\n\nafter\n");

  editor.loadDocument(BlockDocument::blank());
  type(QStringLiteral("# Head"));
  // Return after a heading starts a paragraph, not another heading.
  QTest::keyClick(&editor, Qt::Key_Return);
  type(QStringLiteral("body"));
  EXPECT_EQ(markdown().toStdString(), "# Head\n\nbody\n");
}

TEST_F(BlockEditorTest, CheckboxClickTicksAndBackspaceMakesAParagraph) {
  editor.loadDocument(patchedMarkdownToDocument(QStringLiteral("- [ ] task")));
  QApplication::processEvents();
  const QTextBlock block = editor.document()->firstBlock();
  // The check box sits left of the text; find it by scanning the row.
  const QRectF br = editor.document()->documentLayout()->blockBoundingRect(block);
  // Steps x from 0 to 59 along the block's vertical centre until the layout reports a marker
  // there. If the marker lies further right, the assertion below fails.
  QPoint hit;
  for (int x = 0; x < 60 && hit.isNull(); ++x) {
    const QPointF p(x, br.center().y());
    if (editor.document()->documentLayout()->blockWithMarkerAt(p).isValid()) hit = p.toPoint();
  }
  ASSERT_FALSE(hit.isNull());
  // Each click toggles the box, and the second click unticks it again.
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, hit);
  EXPECT_EQ(markdown().toStdString(), "- [x] task\n");
  QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, hit);
  EXPECT_EQ(markdown().toStdString(), "- [ ] task\n");

  // Backspace with the caret at the block's start drops the task marker but keeps the text.
  QTextCursor c(block);
  editor.setTextCursor(c);
  QTest::keyClick(&editor, Qt::Key_Backspace);
  EXPECT_EQ(markdown().toStdString(), "task\n");
}

TEST_F(BlockEditorTest, SlashMenuFiltersAndInsertsACodeBlock) {
  type(QStringLiteral("/"));
  ASSERT_TRUE(editor.slashMenuVisible());
  // With an empty filter every item is listed, in the order items() gives.
  EXPECT_EQ(editor.slashMenuItems().size(), SlashMenu::items().size());
  EXPECT_EQ(editor.slashMenuItems().back().name(), QStringLiteral("Code Block"));
  // Korean keywords find items too; the filter text is what follows the "/".
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("코드"));
  QCoreApplication::sendEvent(&editor, &commit);
  ASSERT_TRUE(editor.slashMenuVisible());
  ASSERT_EQ(editor.slashMenuItems().size(), 1);
  EXPECT_EQ(editor.slashMenuItems()[0].id, QStringLiteral("code"));
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_FALSE(editor.slashMenuVisible());
  // The empty line became the code block; "/" and the filter are gone.
  const BlockDocument doc = editor.blockDocument();
  // The slash line itself became the code block, so no empty paragraph is left over.
  ASSERT_EQ(doc.blocks.size(), 1);
  EXPECT_EQ(doc.blocks[0], BlockNode::code(QString(), QString()));
  type(QStringLiteral("x = 1"));
  EXPECT_EQ(markdown().toStdString(), "```\nx = 1\n```\n");

  // After a line with text the block goes after it.
  editor.loadDocument(patchedMarkdownToDocument(QStringLiteral("keep")));
  QTextCursor end = editor.textCursor();
  end.movePosition(QTextCursor::End);
  editor.setTextCursor(end);
  // "/quo" narrows the menu to one item. After a line with text, the quote is inserted as a new
  // block below "keep".
  type(QStringLiteral("/quo"));
  ASSERT_EQ(editor.slashMenuItems().size(), 1);
  QTest::keyClick(&editor, Qt::Key_Return);
  type(QStringLiteral("wise"));
  EXPECT_EQ(markdown().toStdString(), "keep\n\n> wise\n");

  // Nothing matches: the menu closes; Escape closes it too.
  editor.loadDocument(BlockDocument::blank());
  // When nothing matches, the menu closes and the typed text stays as plain text. " /" opens the
  // menu again, and Escape closes it. The final markdown shows that every typed character was
  // kept.
  type(QStringLiteral("/zzzz"));
  EXPECT_FALSE(editor.slashMenuVisible());
  type(QStringLiteral(" /"));
  EXPECT_TRUE(editor.slashMenuVisible());
  QTest::keyClick(&editor, Qt::Key_Escape);
  EXPECT_FALSE(editor.slashMenuVisible());
  EXPECT_EQ(markdown().toStdString(), "/zzzz /\n");
}

TEST(SlashMenu, FilterMatchesNamesAndKeywordsInBothLanguages) {
  // Runs under the Korean locale. Matching ignores case and finds items by either name or keyword,
  // and results keep the item order. The locale is set back to English at the end because the
  // notifier outlives this test.
  AppShell::localeNotifier().set(QStringLiteral("ko"));
  const QList<SlashMenuItem> all = SlashMenu::items();
  auto ids = [&](const QString& q) {
    QStringList out;
    for (const SlashMenuItem& i : SlashMenu::filter(all, q)) out << i.id;
    return out.join(QLatin1Char(','));
  };
  EXPECT_EQ(ids(QStringLiteral("제목")), QStringLiteral("heading1,heading2,heading3"));
  EXPECT_EQ(ids(QStringLiteral("목록")), QStringLiteral("bulleted,numbered,todo"));
  EXPECT_EQ(ids(QStringLiteral("CODE")), QStringLiteral("code"));
  EXPECT_EQ(ids(QStringLiteral("codeblock")), QStringLiteral("code"));
  EXPECT_EQ(ids(QStringLiteral("할 일")), QStringLiteral("todo"));
  EXPECT_TRUE(ids(QStringLiteral("nothing here")).isEmpty());
  // The test expects the English name even while the locale is Korean.
  EXPECT_EQ(SlashMenu::codeBlockSlashMenuItem().name(), QStringLiteral("Code Block"));
  AppShell::localeNotifier().set(QStringLiteral("en"));
}

// A Korean syllable is composed in steps; nothing of the editor's moves the caret or reacts
// to the text until it is committed.
TEST_F(BlockEditorTest, KoreanCompositionIsLeftAloneUntilCommitted) {
  type(QStringLiteral("# "));
  // The caret position after the "# " heading shortcut is the baseline for every composition step.
  const int caret = editor.textCursor().position();
  int moves = 0;
  // The counter lives on this test's stack and the editor outlives it: the connection goes with
  // `scope`.
  QObject scope;
  QObject::connect(&editor, &QTextEdit::cursorPositionChanged, &scope, [&] { ++moves; });
  for (const QString& step : {QStringLiteral("ㅎ"), QStringLiteral("하"), QStringLiteral("한")}) {
    ime(&editor, step);
    EXPECT_TRUE(editor.selectionSyncSuppressed()) << step.toStdString();
    EXPECT_EQ(editor.textCursor().position(), caret);
    EXPECT_FALSE(editor.slashMenuVisible());
  }
  EXPECT_EQ(moves, 0);
  // Committing with an empty preedit ends the composition. The caret then moves one character, and
  // suppression is lifted.
  ime(&editor, QString(), QStringLiteral("한"));
  EXPECT_FALSE(editor.selectionSyncSuppressed());
  EXPECT_EQ(editor.textCursor().position(), caret + 1);
  EXPECT_EQ(markdown().toStdString(), "# 한\n");
  // A "/" committed by the input method opens the menu like a typed one.
  ime(&editor, QString(), QStringLiteral(" /"));
  EXPECT_TRUE(editor.slashMenuVisible());
}
