// test-main: widgets
#include "ui/markdown_editor/markdown_editor_screen.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/update/update_service.h"
#include "core/webrtc/webrtc_service.h"
#include "support/fresh_state.h"
#include "support/manual_scheduler.h"
#include "ui/composer/input_widget.h"
#include "ui/home/home_screen.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/markdown_editor/markdown_block_editor.h"

namespace {

// Returns an empty array when the file cannot be opened, so a comparison with expected bytes fails
// rather than stopping the test.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first. The ASSERT inside this void helper returns only from the
// helper.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class MarkdownEditorScreenTest : public ::testing::Test {
 protected:
  // Clears the export and discard hooks so a stub from an earlier test does not carry over.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(true);
    ASSERT_TRUE(FreshState::open(dir.path()));
    MarkdownEditorScreen::setExportDialogForTest({});
    MarkdownEditorScreen::setDiscardQuestionForTest({});
  }
  void TearDown() override {
    // Resetting the navigator first destroys any screen still pushed while the store is open.
    // Destroying a screen can save, as GoingAway shows.
    nav.reset();
    MarkdownEditorScreen::setExportDialogForTest({});
    MarkdownEditorScreen::setDiscardQuestionForTest({});
    FreshState::close();
  }

  // A stored markdown memo whose file holds `text`.
  MemoPtr storeMemo(const QByteArray& text, const QString& id = QStringLiteral("m1")) {
    // The stored content and the file differ on purpose. The quote fields are set so tests can
    // check that they carry over to new versions.
    const QString rel = QStringLiteral("md_files/") + id + QStringLiteral(".md");
    writeFile(dir.filePath(rel), text);
    Memo::Extra extra;
    extra.mdFilePath = rel;
    extra.quotedMemoId = QStringLiteral("q1");
    extra.quotedMemoPreview = QStringLiteral("quoted");
    MemoPtr m = Memo::create(id, QStringLiteral("Plan\nfirst line"), day, DateTime::local(2025, 3, 10, 9, 30),
                             DateTime::local(2025, 3, 10, 9, 30), std::move(extra));
    BoxwellService::addMemo(m);
    return m;
  }

  // The editor as a pushed page over a root page.
  MarkdownEditorScreen* open(MemoPtr memo, bool readOnly = false) {
    // Each call builds a fresh navigator, which destroys the previous one and its pages. The plain
    // root page gives the editor a page to pop back to, and the push callback records the result
    // and counts pops.
    nav = std::make_unique<Navigator>();
    nav->setRoot(new QWidget());
    nav->resize(800, 600);
    nav->show();
    MarkdownEditorScreen::Fields f;
    if (memo && memo->mdFilePath) f.filePath = PathService::toAbsolute(*memo->mdFilePath);
    f.editingMemo = memo;
    f.readOnly = readOnly;
    f.onSaved = [this] { ++saves; };
    auto* screen = new MarkdownEditorScreen(std::move(f));
    nav->push(screen, [this](const QVariant& r) { popped = r; ++pops; });
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
    return screen;
  }

  void typeAtEnd(MarkdownEditorScreen* s, const QString& text) {
    QTextCursor c = s->editor()->textCursor();
    c.movePosition(QTextCursor::End);
    s->editor()->setTextCursor(c);
    s->editor()->setFocus();
    QTest::keyClicks(s->editor(), text);
  }

  // Collects memos on `day` whose originId equals origin, or the memo itself when it has no
  // originId and its id matches.
  QList<MemoPtr> ofOrigin(const QString& origin) {
    QList<MemoPtr> out;
    for (const MemoPtr& m : BoxwellService::getMemosForDate(day)) {
      if ((m->originId ? *m->originId : m->id) == origin) out << m;
    }
    return out;
  }

  QTemporaryDir dir;
  DateTime day = DateTime::local(2025, 3, 10);
  std::unique_ptr<Navigator> nav;
  QVariant popped;
  int pops = 0;
  int saves = 0;
};

TEST_F(MarkdownEditorScreenTest, OpeningAndClosingUnchangedWritesNothing) {
  // The "## Plan" heading becomes the title field, and the body keeps only the rest. Closing
  // unchanged must leave the memo, its tombstone state and the file bytes as they were.
  const QByteArray text = "## Plan\n\nfirst line\n";
  MemoPtr memo = storeMemo(text);
  MarkdownEditorScreen* s = open(memo);
  EXPECT_EQ(s->titleField()->text(), QStringLiteral("Plan"));
  EXPECT_EQ(s->markdownText(), QStringLiteral("first line\n"));
  s->closeViewer();
  EXPECT_EQ(pops, 1);
  EXPECT_EQ(saves, 0);
  ASSERT_EQ(BoxwellService::getAllMemos().size(), 1);
  EXPECT_EQ(BoxwellService::getAllMemos()[0]->id, QStringLiteral("m1"));
  EXPECT_FALSE(BoxwellService::isTombstoned(QStringLiteral("m1")));
  EXPECT_EQ(readFile(dir.filePath(QStringLiteral("md_files/m1.md"))), text);
}

TEST_F(MarkdownEditorScreenTest, SaveStoresOneNewVersionAndTheOldOneGoes) {
  MemoPtr memo = storeMemo("## Plan\n\nfirst line\n");
  MarkdownEditorScreen* s = open(memo);
  typeAtEnd(s, QStringLiteral(" more"));
  s->save();
  EXPECT_EQ(pops, 0);  // the screen stays open
  EXPECT_EQ(saves, 1);
  ASSERT_NE(MessageBar::current(s), nullptr);
  EXPECT_EQ(MessageBar::current(s)->text(), QStringLiteral("Save"));

  const QList<MemoPtr> versions = ofOrigin(QStringLiteral("m1"));
  ASSERT_EQ(versions.size(), 1);
  const MemoPtr v = versions[0];
  // A save adds a version with a new id pointing back to m1. The version keeps the date,
  // timestamp, file path and quote fields, and its content is the title, a newline, then the body.
  // m1 is tombstoned, and the file is rewritten with a level-1 title heading.
  EXPECT_NE(v->id, QStringLiteral("m1"));
  EXPECT_EQ(v->originId, QStringLiteral("m1"));
  EXPECT_EQ(v->date, memo->date);
  EXPECT_EQ(v->timestamp, memo->timestamp);
  EXPECT_EQ(v->mdFilePath, memo->mdFilePath);
  EXPECT_EQ(v->quotedMemoId, QStringLiteral("q1"));
  EXPECT_EQ(v->quotedMemoPreview, QStringLiteral("quoted"));
  EXPECT_EQ(v->content, QStringLiteral("Plan\nfirst line more"));
  EXPECT_TRUE(BoxwellService::isTombstoned(QStringLiteral("m1")));
  EXPECT_EQ(readFile(dir.filePath(QStringLiteral("md_files/m1.md"))), QByteArray("# Plan\n\nfirst line more\n"));
  // The screen now edits the new version, so the next save replaces v.
  EXPECT_EQ(s->editingMemo(), v);

  // A version left by an earlier, overlapping save goes with the next save.
  MemoPtr orphan = Memo::create(QStringLiteral("stray"), QStringLiteral("Plan"), day, memo->timestamp, memo->createdAt,
                                {.originId = QStringLiteral("m1"), .mdFilePath = memo->mdFilePath});
  BoxwellService::addMemo(orphan);
  s->titleField()->setText(QStringLiteral("Plan B"));
  s->closeViewer();
  const QList<MemoPtr> left = ofOrigin(QStringLiteral("m1"));
  ASSERT_EQ(left.size(), 1);
  EXPECT_NE(left[0]->id, v->id);
  EXPECT_EQ(left[0]->content.section('\n', 0, 0), QStringLiteral("Plan B"));
  EXPECT_TRUE(BoxwellService::isTombstoned(QStringLiteral("stray")));
  EXPECT_TRUE(BoxwellService::isTombstoned(v->id));
  EXPECT_EQ(pops, 1);
}

TEST_F(MarkdownEditorScreenTest, GoingAwaySavesSilentlyWithTheOldTitleWhenTheFieldIsEmpty) {
  MemoPtr memo = storeMemo("## Plan\n\nfirst line\n");
  MarkdownEditorScreen* s = open(memo);
  typeAtEnd(s, QStringLiteral("!"));
  // With the title field empty, the old title "Plan" is kept. Deleting the screen saves without
  // any message and still counts as a save.
  s->titleField()->clear();
  delete s;  // the side panel shows something else
  const QList<MemoPtr> versions = ofOrigin(QStringLiteral("m1"));
  ASSERT_EQ(versions.size(), 1);
  EXPECT_NE(versions[0]->id, QStringLiteral("m1"));
  EXPECT_EQ(readFile(dir.filePath(QStringLiteral("md_files/m1.md"))), QByteArray("# Plan\n\nfirst line!\n"));
  EXPECT_EQ(saves, 1);
}

TEST_F(MarkdownEditorScreenTest, FilesThatCannotBeOpenedShowAnErrorAndAreNeverWritten) {
  struct Case {
    const char* name;
    QString stored;
    QByteArray bytes;
  };
  // Invalid UTF-8 bytes (0xC3 followed by a byte that is not a continuation byte), a path outside
  // md_files, and a non-.md extension. Each gives a load error, and neither save nor close may
  // touch the file or the stored memo.
  const Case cases[] = {
      {"invalid UTF-8", QStringLiteral("md_files/bad.md"), QByteArray("# T\n\n\xc3\x28 broken")},
      {"outside md_files", QStringLiteral("files/1_notes.md"), QByteArray("# T\n")},
      {"not .md", QStringLiteral("md_files/x.txt"), QByteArray("# T\n")},
  };
  for (const Case& c : cases) {
    writeFile(dir.filePath(c.stored), c.bytes);
    MemoPtr m = Memo::create(QStringLiteral("e"), QStringLiteral("T"), day, day, day, {.mdFilePath = c.stored});
    BoxwellService::addMemo(m);
    MarkdownEditorScreen* s = open(m);
    EXPECT_FALSE(s->loadError().isEmpty()) << c.name;
    s->save();
    s->closeViewer();
    EXPECT_EQ(readFile(dir.filePath(c.stored)), c.bytes) << c.name;
    EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("e")), m) << c.name;
    // Deleted so the next case can reuse the id "e".
    BoxwellService::deleteMemo(QStringLiteral("e"));
  }
}

TEST_F(MarkdownEditorScreenTest, NewDocumentGoesBackToThePusher) {
  // A new document defaults to the title "Document". Save pops with a map holding the markdown and
  // the title, and stores nothing itself.
  MarkdownEditorScreen* s = open(nullptr);
  EXPECT_EQ(s->titleField()->text(), QStringLiteral("Document"));
  s->save();
  ASSERT_EQ(pops, 1);
  EXPECT_EQ(popped.toMap().value(QStringLiteral("mdContent")).toString(), QStringLiteral("# Document\n"));
  EXPECT_EQ(popped.toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Document"));

  // Cleared title and empty body: Save does nothing.
  s = open(nullptr);
  s->titleField()->clear();
  s->save();
  EXPECT_EQ(pops, 1);

  // Closing with something typed asks first.
  typeAtEnd(s, QStringLiteral("draft"));
  int asked = 0;
  bool answer = false;
  // The hook stands in for the discard question. A false answer keeps the screen; a true answer
  // pops it with an invalid result.
  MarkdownEditorScreen::setDiscardQuestionForTest([&] {
    ++asked;
    return answer;
  });
  s->closeViewer();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(pops, 1);
  answer = true;
  s->closeViewer();
  EXPECT_EQ(pops, 2);
  EXPECT_FALSE(popped.isValid());
  EXPECT_TRUE(BoxwellService::getAllMemos().isEmpty());
}

TEST_F(MarkdownEditorScreenTest, ExportWritesTheDocumentUnderItsTitle) {
  MemoPtr memo = storeMemo("# a/b:c\n\nbody\n");
  MarkdownEditorScreen* s = open(memo);
  QString suggested;
  const QString target = dir.filePath(QStringLiteral("out.md"));
  // The stub receives the suggested file name and returns the target path. "a/b:c" is suggested as
  // "a_b_c.md", and the file gets the document bytes unchanged.
  MarkdownEditorScreen::setExportDialogForTest([&](const QString& name) {
    suggested = name;
    return target;
  });
  s->exportDocument();
  EXPECT_EQ(suggested, QStringLiteral("a_b_c.md"));
  EXPECT_EQ(readFile(target), QByteArray("# a/b:c\n\nbody\n"));
}

TEST_F(MarkdownEditorScreenTest, ReadOnlyNeverSaves) {
  MemoPtr memo = storeMemo("# T\n\nbody\n");
  // Read-only: the editor refuses edits, and a changed title on close stores nothing, so m1 stays
  // the same object.
  MarkdownEditorScreen* s = open(memo, true);
  EXPECT_TRUE(s->editor()->isReadOnly());
  s->titleField()->setText(QStringLiteral("changed"));
  s->closeViewer();
  EXPECT_EQ(BoxwellService::getMemoById(QStringLiteral("m1")), memo);
  EXPECT_EQ(pops, 1);
}

// The road a new user takes: the composer's markdown action, a typed document, Save; then the
// memo's edit action, a change and the close control.
TEST_F(MarkdownEditorScreenTest, WriteADocumentFromTheComposerAndEditItAgain) {
  // Resets shared services, runs timers through the manual scheduler and fixes the clock. The
  // flush lets startup work finish before the composer is used.
  UpdateService::resetForTest();
  WebRTCService::resetForTest();
  ManualScheduler timers;
  ViewEnv env;
  env.scheduler = &timers;
  Clock::ScopedFake clock(DateTime::local(2025, 3, 10, 11));
  auto home = std::make_unique<HomeScreen>(nullptr, env);
  home->resize(1000, 800);
  home->show();
  timers.flush();
  home->composer()->openMarkdownEditor();
  auto* editor = qobject_cast<MarkdownEditorScreen*>(home->navigator()->topPage());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isLoading(); }, 5000));
  editor->titleField()->setText(QStringLiteral("Groceries"));
  editor->editor()->setFocus();
  QTest::keyClicks(editor->editor(), QStringLiteral("[] milk"));
  QTest::keyClick(editor->editor(), Qt::Key_Return);
  QTest::keyClicks(editor->editor(), QStringLiteral("eggs"));
  // The buttons are found by object name, as the screens name them.
  editor->findChild<QPushButton*>(QStringLiteral("save"))->click();
  QApplication::processEvents();

  ASSERT_EQ(BoxwellService::getAllMemos().size(), 1);
  const MemoPtr memo = BoxwellService::getAllMemos()[0];
  ASSERT_TRUE(memo->mdFilePath);
  // The memo content is the title, then the body flattened onto one line. The file keeps a blank
  // line between the task items.
  EXPECT_EQ(memo->content, QStringLiteral("Groceries\n- [ ] milk - [ ] eggs"));
  EXPECT_EQ(readFile(PathService::toAbsolute(*memo->mdFilePath)), QByteArray("# Groceries\n\n- [ ] milk\n\n- [ ] eggs\n"));

  // The memo's edit action opens the editor again. The close control saves the change without
  // asking, leaving one memo whose originId is the first memo's id, with its file rewritten in
  // place.
  home->onEditMemo(memo);
  editor = qobject_cast<MarkdownEditorScreen*>(home->navigator()->topPage());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isLoading(); }, 5000));
  typeAtEnd(editor, QStringLiteral(" and bread"));
  editor->findChild<QToolButton*>(QStringLiteral("close"))->click();
  QApplication::processEvents();
  const QList<MemoPtr> all = BoxwellService::getAllMemos();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0]->originId, memo->id);
  EXPECT_EQ(readFile(PathService::toAbsolute(*memo->mdFilePath)),
            QByteArray("# Groceries\n\n- [ ] milk\n\n- [ ] eggs and bread\n"));
  // The home screen is destroyed before the WebRTC service is reset.
  home.reset();
  WebRTCService::resetForTest();
}

}  // namespace
