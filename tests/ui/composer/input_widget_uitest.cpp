// test-main: widgets
#include "core/base/clock.h"
#include "ui/composer/input_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/composer/composer_text_listeners.h"
#include "core/composer/secure_text_editing_controller.h"
#include "ui/l10n/app_localizations.h"
#include "core/store/boxwell_service.h"
#include "core/media/media_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "core/security/security_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"
#include "support/manual_scheduler.h"
#include "core/base/futures.h"
#include "ui/composer/attachment_strip.h"
#include "ui/composer/attachment_tile.h"
#include "ui/kit/app_shell.h"
#include "ui/dialogs/composer_password_dialog.h"
#include "ui/composer/composer_text_box.h"
#include "support/memory_secure_store.h"

namespace {

class InputWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(false);
    ASSERT_TRUE(FreshState::open(dir.path()));
    MediaService::resetForTest();
    // The clipboard is cleared so the paste test sees nothing left over from a previous test.
    QApplication::clipboard()->clear();
    makeComposer();
  }
  // Called from SetUp, and again by tests that need the composer built after a setting changes;
  // each call replaces the previous composer.
  void makeComposer() {
    ViewEnv env;
    env.scheduler = &timers;
    composer = std::make_unique<InputWidget>(nullptr, env);
    composer->setFields(fields());
    composer->resize(600, 300);
    composer->show();
  }
  void TearDown() override {
    // The composer is destroyed before FreshState::close, the reverse of setup.
    composer.reset();
    FreshState::close();
  }

  InputWidget::Fields fields() {
    InputWidget::Fields f;
    f.selectedDate = day;
    f.onMemoAdded = [this](const QString& id) { added.append(id); };
    f.onQuoteCancelled = [this] { ++quoteCancels; };
    // editCancels counts each time the composer asks to leave edit mode.
    f.onEditCancelled = [this] {
      ++editCancels;
      // The main window ends edit mode and hands the fields again.
      InputWidget::Fields next = composer->fields();
      next.editingMemo.reset();
      composer->setFields(next);
    };
    f.menuAllowed = true;
    return f;
  }

  void type(const QString& text) { QTest::keyClicks(composer->textBox(), text); }

  ComposerPasswordDialog* passwordDialog() {
    QApplication::processEvents();
    return composer->findChild<ComposerPasswordDialog*>();
  }

  // Files are written to the second temporary directory, outside the store, so an import has to
  // bring them in. A failed open is reported, but the path is still returned.
  QString writeFile(const QString& name, const QByteArray& bytes = "data") {
    const QString path = QDir(outside.path()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // Afterwards the security service is unlocked, so secured text is encrypted on save without
  // asking for a password.
  void unlock() {
    QFuture<void> f = SecurityService::setupPassword(QStringLiteral("secret"));
    ASSERT_TRUE(waitForFuture(f));
  }

  QTemporaryDir dir;
  QTemporaryDir outside;
  ManualScheduler timers;
  // The selected day differs from the faked clock's day, so a memo's date can be told apart from
  // its createdAt.
  const DateTime day = DateTime::local(2025, 3, 10);
  Clock::ScopedFake clock{DateTime::local(2025, 3, 12, 10, 0)};
  DateTime now() const { return clock.current(); }
  std::unique_ptr<InputWidget> composer;
  QStringList added;
  int quoteCancels = 0;
  int editCancels = 0;
};

TEST_F(InputWidgetTest, EnterSavesTrimmedTextAndEmptiesTheComposer) {
  type(QStringLiteral("  hello"));
  // Shift+Return inserts a newline rather than saving.
  QTest::keyClick(composer->textBox(), Qt::Key_Return, Qt::ShiftModifier);
  type(QStringLiteral("world  "));
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("  hello\nworld  "));
  QTest::keyClick(composer->textBox(), Qt::Key_Return);
  ASSERT_EQ(added.size(), 1);
  MemoPtr m = BoxwellService::getMemoById(added[0]);
  ASSERT_NE(m, nullptr);
  // Only the outer whitespace is trimmed; the inner newline stays.
  EXPECT_EQ(m->content, QStringLiteral("hello\nworld"));
  EXPECT_EQ(m->date, day);
  EXPECT_EQ(m->createdAt, now());
  // A plain save still calls onQuoteCancelled once, even though no quote was set.
  EXPECT_EQ(quoteCancels, 1);
  EXPECT_TRUE(composer->controller()->text().isEmpty()) << composer->controller()->text().toStdString() << "/" << composer->textBox()->plainText().toStdString();
  EXPECT_TRUE(composer->textBox()->plainText().isEmpty());
}

TEST_F(InputWidgetTest, BlankTextSavesNothingAndTheKeypadEnterIsTheTextBoxs) {
  type(QStringLiteral("   "));
  // Keypad Enter goes to the text box as a newline, not as a save.
  QTest::keyClick(composer->textBox(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("   \n"));
  QTest::keyClick(composer->textBox(), Qt::Key_Return);
  EXPECT_TRUE(added.isEmpty());
  EXPECT_TRUE(BoxwellService::getAllMemos().isEmpty());
  // Whitespace-only text is not saved, and the composer keeps it as typed without ending the
  // quote.
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("   \n"));
  EXPECT_EQ(quoteCancels, 0);
}

TEST_F(InputWidgetTest, DetectedCardNumberIsStoredEncrypted) {
  unlock();
  type(QStringLiteral("card 4111 1111 1111 1111 ok"));
  // The digit run is marked secured while typing, before Enter is pressed.
  ASSERT_EQ(composer->controller()->securedRanges().size(), 1);
  QTest::keyClick(composer->textBox(), Qt::Key_Return);
  ASSERT_EQ(added.size(), 1);
  MemoPtr m = BoxwellService::getMemoById(added[0]);
  EXPECT_EQ(m->content, QStringLiteral("card {{SECURED:0}} ok"));
  ASSERT_EQ(m->encryptedSegments.size(), 1);
  EXPECT_EQ(SecurityService::decryptText(m->encryptedSegments[0]), QStringLiteral("4111 1111 1111 1111"));
  // The secured ranges are cleared along with the text after the save.
  EXPECT_TRUE(composer->controller()->securedRanges().isEmpty());
}

// A memo with secured text saved while the password is being changed waits for the change, and
// is then sealed under the new key.
TEST_F(InputWidgetTest, ASecuredSaveWaitsForARunningPasswordChange) {
  unlock();
  // Enough secured memos that the change writes them over several turns of the event loop.
  for (int i = 0; i < 600; ++i) {
    const auto secured = MemoSaveController::secureContent(QStringLiteral("pin 1234"), {{4, 8}});
    // Ids are padded to four digits, so i = 7 gives "s0007".
    BoxwellService::addMemo(Memo::create(QStringLiteral("s%1").arg(i, 4, 10, QChar('0')), secured.content, day, now(),
                                         now(), {.encryptedSegments = secured.segments}));
  }
  const QStringList firstSegments = BoxwellService::getMemoById(QStringLiteral("s0000"))->encryptedSegments;
  QFuture<bool> change = SecurityService::changePassword(QStringLiteral("secret"), QStringLiteral("another"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return BoxwellService::getMemoById(QStringLiteral("s0000"))->encryptedSegments != firstSegments; }, 10000));
  // The future is not yet finished, so the save below is attempted while the change is still
  // running.
  ASSERT_FALSE(change.isFinished());
  type(QStringLiteral("card 4111 1111 1111 1111"));
  QTest::keyClick(composer->textBox(), Qt::Key_Return);
  // Nothing is stored yet, because the save is held back while the change runs.
  EXPECT_TRUE(added.isEmpty());
  ASSERT_TRUE(waitForFuture(change));
  ASSERT_TRUE(change.result());
  // Once the change reports success, the held save completes within 5 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return added.size() == 1; }, 5000));
  // Only the new key is loaded from now on, also after a restart.
  SecurityService::resetForTest();
  SecurityService::setIterationsForTest(1000);
  ASSERT_TRUE(waitForFuture(SecurityService::init()));
  ASSERT_TRUE(SecurityService::isUnlocked());
  const MemoPtr m = BoxwellService::getMemoById(added[0]);
  // The saved segment decrypts with only what init loaded, so it was sealed under the new
  // password.
  EXPECT_EQ(SecurityService::decryptText(m->encryptedSegments.value(0)), QStringLiteral("4111 1111 1111 1111"));
}

TEST_F(InputWidgetTest, SecuredAttachmentAloneAsksForTheSetUpPasswordAndCancelChangesNothing) {
  // The import result's fourth list holds files, so this adds one file attachment.
  composer->appendImported(MediaImportResult{{}, {}, {}, {QStringLiteral("files/1_report.pdf")}});
  composer->toggleMediaSecured(QStringLiteral("file"), 0);
  ASSERT_EQ(composer->attachments().securedMediaKeys, QStringList{QStringLiteral("file:0")});
  // With no password set, saving secured media opens the set-up dialog and holds the composer in
  // the saving state.
  composer->saveMemo();
  ComposerPasswordDialog* dialog = passwordDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isRecovery());
  EXPECT_TRUE(composer->isSaving());
  // A repeated save while the dialog is open must neither open a second dialog nor store anything.
  composer->saveMemo();  // a second Enter while the dialog is up
  dialog->cancelButton()->click();
  QApplication::processEvents();
  EXPECT_TRUE(BoxwellService::getAllMemos().isEmpty());
  EXPECT_TRUE(added.isEmpty());
  EXPECT_EQ(composer->attachments().filePaths, QStringList{QStringLiteral("files/1_report.pdf")});
  EXPECT_EQ(composer->attachments().securedMediaKeys, QStringList{QStringLiteral("file:0")});
  // Cancelling keeps the file and its mark, and the security state stays virgin.
  EXPECT_EQ(SecurityService::state(), SecurityState::virgin);
  EXPECT_FALSE(composer->isSaving());
}

TEST_F(InputWidgetTest, EnterTwiceWhileThePasswordIsAskedStoresOneMemo) {
  type(QStringLiteral("pin 4111 1111 1111 1111"));
  QTest::keyClick(composer->textBox(), Qt::Key_Return);
  ComposerPasswordDialog* dialog = passwordDialog();
  ASSERT_NE(dialog, nullptr);
  // The second save leaves exactly one dialog open.
  composer->saveMemo();
  EXPECT_EQ(composer->findChildren<ComposerPasswordDialog*>().size(), 1);
  dialog->passwordField()->setText(QStringLiteral("1234"));
  dialog->confirmField()->setText(QStringLiteral("1234"));
  dialog->submitButton()->click();
  // Submitting the password stores the memo once, even though save was requested twice.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (added.size()) == (1); }, 15000));
  QApplication::processEvents();
  EXPECT_EQ(BoxwellService::getAllMemos().size(), 1);
  EXPECT_EQ(added.size(), 1);
}

TEST_F(InputWidgetTest, EditLoadDecryptsMarksAndReplacesTheDraft) {
  unlock();
  // A draft with a secured range of its own, which must not survive into the edit.
  type(QStringLiteral("draft text"));
  // The draft's own range covers "draft", offsets 0 to 5.
  composer->controller()->markSecured(TextRange(0, 5));
  // Ranges {2, 4} and {7, 10} secure "12" and "345".
  const auto secured = MemoSaveController::secureContent(QStringLiteral("a 12 b 345"), {{2, 4}, {7, 10}});
  MemoPtr memo = Memo::create(QStringLiteral("m1"), secured.content, day, now(), now(),
                              {.imagePaths = {QStringLiteral("memo_images/1_a.png")},
                               .encryptedSegments = secured.segments,
                               .securedMediaIndices = {QStringLiteral("img:0")},
                               .linkCardUrls = {QStringLiteral("https://a.example/")}});
  BoxwellService::addMemo(memo);
  InputWidget::Fields f = composer->fields();
  f.editingMemo = memo;
  composer->setFields(f);
  // Loading the edit decrypts the placeholders back into the text and restores the ranges at the
  // same offsets, replacing both the draft text and its range.
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("a 12 b 345"));
  EXPECT_EQ(composer->controller()->securedRanges(), (QList<TextRange>{{2, 4}, {7, 10}}));
  EXPECT_EQ(composer->textBox()->plainText(), QStringLiteral("a 12 b 345"));
  EXPECT_EQ(composer->attachments().imagePaths, memo->imagePaths);
  // The memo's securedMediaIndices become the composer's securedMediaKeys unchanged.
  EXPECT_EQ(composer->attachments().securedMediaKeys, QStringList{QStringLiteral("img:0")});
  EXPECT_EQ(composer->listeners()->linkCardUrls(), memo->linkCardUrls);
  EXPECT_TRUE(composer->editBanner()->isVisibleTo(composer.get()));

  // Saving the edit replaces the version: one memo left, same origin.
  composer->saveMemo();
  ASSERT_EQ(added.size(), 1);
  // Saving an edit calls onMemoAdded and onEditCancelled once each, but not onQuoteCancelled,
  // unlike a plain save.
  EXPECT_EQ(editCancels, 1);
  EXPECT_EQ(quoteCancels, 0);
  const QList<MemoPtr> all = BoxwellService::getAllMemos();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0]->originId, QStringLiteral("m1"));
  EXPECT_EQ(all[0]->content, secured.content);
  EXPECT_EQ(all[0]->timestamp, now());
  EXPECT_TRUE(BoxwellService::isTombstoned(QStringLiteral("m1")));
  EXPECT_FALSE(composer->editBanner()->isVisibleTo(composer.get()));
}

TEST_F(InputWidgetTest, ARefusedEditLoadLeavesEditModeAndKeepsTheDraft) {
  // A stored password whose key this run does not hold: the load asks for it again.
  unlock();
  const auto secured = MemoSaveController::secureContent(QStringLiteral("x 99"), {{2, 4}});
  // After this reset, init finds the password set up but not unlocked and enters the recovery
  // state.
  SecurityService::resetForTest();
  MemorySecureStore::install();
  SecurityService::setIterationsForTest(1000);
  ASSERT_TRUE(waitForFuture(SecurityService::init()));
  ASSERT_EQ(SecurityService::state(), SecurityState::recovery);

  type(QStringLiteral("my draft"));
  MemoPtr memo = Memo::create(QStringLiteral("m1"), secured.content, day, now(), now(),
                              {.encryptedSegments = secured.segments});
  InputWidget::Fields f = composer->fields();
  f.editingMemo = memo;
  composer->setFields(f);
  // Loading the edit needs the key, so the composer opens the dialog in recovery mode.
  ComposerPasswordDialog* dialog = passwordDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isRecovery());
  dialog->cancelButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(editCancels, 1);
  EXPECT_FALSE(composer->fields().editingMemo);
  // Cancelling leaves edit mode through onEditCancelled and keeps the draft as typed.
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("my draft"));

  // Enter now stores the draft as a new memo, not as a version of the memo.
  composer->saveMemo();
  ASSERT_EQ(added.size(), 1);
  // An empty originId shows the draft was stored as a new memo.
  EXPECT_FALSE(BoxwellService::getMemoById(added[0])->originId);
}

TEST_F(InputWidgetTest, AnEditWhoseSegmentCannotBeDecryptedLeavesEditMode) {
  unlock();
  type(QStringLiteral("keep me"));
  // This segment does not decrypt under the unlocked key.
  MemoPtr memo = Memo::create(QStringLiteral("m1"), QStringLiteral("{{SECURED:0}}"), day, now(), now(),
                              {.encryptedSegments = {QStringLiteral("AAAA:BBBB")}});
  InputWidget::Fields f = composer->fields();
  f.editingMemo = memo;
  composer->setFields(f);
  // The composer leaves edit mode as soon as the fields are set, and the draft stays as typed.
  EXPECT_EQ(editCancels, 1);
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("keep me"));
}

TEST_F(InputWidgetTest, QuoteFieldsAndBanners) {
  InputWidget::Fields f = composer->fields();
  f.quotedMemo = QuotedMemoInfo{QStringLiteral("q1"), DateTime::local(2025, 3, 1), QStringLiteral("the quoted text")};
  composer->setFields(f);
  EXPECT_TRUE(composer->quoteBanner()->isVisibleTo(composer.get()));
  // A quote expands the composer even before anything is typed.
  EXPECT_FALSE(composer->isCollapsed());
  type(QStringLiteral("reply"));
  composer->saveMemo();
  ASSERT_EQ(added.size(), 1);
  MemoPtr m = BoxwellService::getMemoById(added[0]);
  // The quoted id and preview are copied onto the new memo, and the save ends the quote once.
  EXPECT_EQ(m->quotedMemoId, QStringLiteral("q1"));
  EXPECT_EQ(m->quotedMemoPreview, QStringLiteral("the quoted text"));
  EXPECT_EQ(quoteCancels, 1);
}

TEST_F(InputWidgetTest, MenuFollowsMenuAllowed) {
  composer->toggleMenu();
  EXPECT_TRUE(composer->isMenuOpen());
  EXPECT_TRUE(composer->menuRow()->isVisibleTo(composer.get()));
  InputWidget::Fields f = composer->fields();
  f.menuAllowed = false;
  composer->setFields(f);
  // Turning menuAllowed off closes a menu that is already open, and the "+" button no longer opens
  // it.
  EXPECT_FALSE(composer->isMenuOpen());
  EXPECT_FALSE(composer->menuRow()->isVisibleTo(composer.get()));
  composer->composerButton()->click();
  EXPECT_FALSE(composer->isMenuOpen());
}

TEST_F(InputWidgetTest, CollapsedUntilSomethingIsThere) {
  // Any attachment expands the composer and shows the strip; removing the last one hides the strip
  // again.
  composer->appendImported(MediaImportResult{{QStringLiteral("memo_images/1_a.png")}, {}, {}, {}});
  EXPECT_FALSE(composer->isCollapsed());
  EXPECT_TRUE(composer->strip()->isVisibleTo(composer.get()));
  composer->removeMedia(QStringLiteral("img"), 0);
  EXPECT_TRUE(composer->attachments().isEmpty());
  EXPECT_FALSE(composer->strip()->isVisibleTo(composer.get()));
}

TEST_F(InputWidgetTest, HeightFollowsTheContentGraduallyAndSettlesOnIt) {
  QWidget window;
  // The stretch above lets the composer sit at the bottom and take its preferred height.
  auto* column = new QVBoxLayout(&window);
  column->addStretch(1);
  column->addWidget(composer.get());
  window.resize(600, 700);
  window.show();
  QApplication::processEvents();
  // Events are processed twice, so layout requests posted by the first pass also run before the
  // starting height is measured.
  QApplication::processEvents();
  const int before = composer->height();

  composer->appendImported(MediaImportResult{{QStringLiteral("memo_images/1_a.png")}, {}, {}, {}});
  type(QStringLiteral("one"));
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(composer->textBox(), Qt::Key_Return, Qt::ShiftModifier);
    type(QStringLiteral("more"));
  }
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_TRUE(composer->isResizing());
  // Straight after the content grows, the height is still animating and stays below the layout's
  // size hint.
  EXPECT_LT(composer->height(), composer->layout()->sizeHint().height());  // not there at once

  EXPECT_TRUE(QTest::qWaitFor([&] { return !composer->isResizing(); }, 3000));
  QApplication::processEvents();
  QApplication::processEvents();
  const int grown = composer->height();
  EXPECT_GT(grown, before);
  // Once the animation ends, the height matches the size hint exactly.
  EXPECT_EQ(grown, composer->layout()->sizeHint().height());

  // The layout made the window the composer's parent; detaching it before the window goes out of
  // scope keeps the window from deleting it.
  composer->setParent(nullptr);  // the fixture owns it
}

TEST_F(InputWidgetTest, PasteTakesFilesFirstThenAnImageThenText) {
  const QString a = writeFile(QStringLiteral("a.png"));
  const QString b = writeFile(QStringLiteral("b.txt"));
  auto* mime = new QMimeData();
  mime->setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
  mime->setImageData(QImage(4, 4, QImage::Format_RGB32));
  mime->setText(QStringLiteral("text too"));
  // The clipboard holds file URLs, image data and text at once.
  QApplication::clipboard()->setMimeData(mime);
  QTest::keyClick(composer->textBox(), Qt::Key_V, Qt::ControlModifier);
  // The two files are imported, counted across the image and file lists, and none of the text is
  // inserted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (composer->attachments().imagePaths.size() + composer->attachments().filePaths.size()) == (2); }, 10000));
  EXPECT_TRUE(composer->controller()->text().isEmpty());

  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  type(QStringLiteral("ab"));
  QTest::keyClick(composer->textBox(), Qt::Key_Left);
  QTest::keyClick(composer->textBox(), Qt::Key_V, Qt::ControlModifier);
  // With only text on the clipboard, Ctrl+V inserts it at the cursor: after typing "ab" and moving
  // left once, the result is "apastedb".
  EXPECT_EQ(composer->controller()->text(), QStringLiteral("apastedb"));
}

TEST_F(InputWidgetTest, DroppedFilesAreImported) {
  const QString a = writeFile(QStringLiteral("clip.mp4"));
  composer->handleDroppedFiles({a});
  ASSERT_TRUE(QTest::qWaitFor([&] { return (composer->attachments().videoPaths.size()) == (1); }, 10000));
  // The dropped file is stored under videos/, and the drag state is cleared afterwards.
  EXPECT_TRUE(composer->attachments().videoPaths[0].startsWith(QStringLiteral("videos/")));
  EXPECT_FALSE(composer->isDragging());
}

TEST_F(InputWidgetTest, AFailedPickShowsTheMessageForTwoSeconds) {
  // The picker is replaced by one that fails, so the composer shows the localized
  // pickerUnavailable text.
  MediaService::setFilePicker([] { return Futures::failedWith<QStringList>(std::runtime_error("no dialog")); });
  composer->pickAnyFiles();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !composer->messageText().isEmpty(); }, 5000));
  EXPECT_EQ(composer->messageText(), AppLocalizations::forLanguage(AppLanguage::en).pickerUnavailable());
  // Advancing the manual timers by kMessageMs clears the message without any real waiting.
  timers.advance(InputWidget::kMessageMs);
  EXPECT_TRUE(composer->messageText().isEmpty());
}

}  // namespace

namespace {

// The largest difference in lightness between a pixel of `image` and its most common colour.
int inkContrast(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    // Every distinct pixel colour is counted.
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  }
  QRgb background = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    // The most frequent colour is taken as the background; on a tie, the one met first in hash
    // iteration order wins.
    if (it.value() > most) most = it.value(), background = it.key();
  }
  const int bg = QColor(background).lightness();
  int best = 0;
  // A single-colour image gives 0; a white background (lightness 255) with black text (0) gives
  // 255.
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) best = std::max(best, std::abs(QColor(it.key()).lightness() - bg));
  return best;
}

}  // namespace

// Switching light and dark while the app runs keeps the typed text and the "+" readable: both
// take the new colours at once (a style sheet used to freeze the text box's palette).
TEST_F(InputWidgetTest, TextAndButtonFollowALiveThemeSwitch) {
  // The app sets its theme before the window is made.
  AppShell::themeNotifier().set(ThemeMode::light);
  // The composer is rebuilt after the theme is set, matching the order the app uses.
  makeComposer();
  // Making the window active and focusing the text box makes it draw as it does while a user
  // types.
  QApplication::setActiveWindow(composer.get());
  composer->textBox()->setFocus();
  type("hello world");
  // Switching dark, light, then dark checks both directions after the first change.
  for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light, ThemeMode::dark}) {
    AppShell::themeNotifier().set(mode);
    QApplication::processEvents();
    const QImage text = composer->textBox()->viewport()->grab().toImage();
    // On the 0 to 255 lightness scale, 120 asks for ink that clearly stands apart from its
    // background.
    EXPECT_GT(inkContrast(text), 120) << (mode == ThemeMode::dark ? "dark" : "light");
    const QImage plus = composer->composerButton()->grab().toImage();
    EXPECT_GT(inkContrast(plus), 120) << (mode == ThemeMode::dark ? "dark" : "light");
  }
}

namespace {

// A press and a release as a mouse makes them: the release goes to the pressed widget at wherever
// the pointer is by then, after the window has had time to lay itself out again.
void pressAndRelease(QWidget* window, QWidget* target, QPoint local) {
  // The press point is kept in window coordinates, so the release after the 50 ms pause goes to
  // the same window spot even if the target has moved; mapping back gives its new local position.
  const QPoint inWindow = target->mapTo(window, local);
  QTest::mousePress(target, Qt::LeftButton, {}, local);
  QTest::qWait(50);
  QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFrom(window, inWindow));
}

// The composer inside a page that takes the focus on a click, as the home page does.
struct Page {
  // The window is the composer's parent and deletes it; its StrongFocus policy lets a click take
  // focus from the text box.
  explicit Page(DelayScheduler* timers) : composer(new InputWidget(&window, ViewEnv{timers})) {
    window.setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    layout->addWidget(composer);
    window.resize(600, 400);
  }
  QWidget window;
  InputWidget* composer;
};

}  // namespace

// Pressing "+" of a focused, empty composer opens the menu: the focus it loses must not move the
// button away under the pointer before the release.
TEST_F(InputWidgetTest, PlusOfAFocusedComposerOpensTheMenuOnTheFirstClick) {
  Page page(&timers);
  page.composer->setFields(fields());
  page.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
  QApplication::setActiveWindow(&page.window);
  page.composer->textBox()->setFocus();
  // The test waits until the composer itself reports text focus before pressing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.composer->hasTextFocus(); }));
  QTest::qWait(50);
  QToolButton* plus = page.composer->composerButton();
  // If losing focus moved the button during the pause, the release would land off it and the menu
  // would stay closed.
  pressAndRelease(&page.window, plus, plus->rect().center());
  EXPECT_TRUE(page.composer->isMenuOpen());
}

// The first click on a tile's close badge removes the attachment, and the first long press
// toggles its mark: the tiles are not made anew under the pointer when nothing about them changed.
TEST_F(InputWidgetTest, TileBadgeAndLongPressWorkOnTheFirstTry) {
  Page page(&timers);
  page.composer->setFields(fields());
  page.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.window));
  QApplication::setActiveWindow(&page.window);
  // Two files give tiles 0 and 1.
  page.composer->appendImported(MediaImportResult{{}, {}, {}, {QStringLiteral("files/1_a.txt"), QStringLiteral("files/2_b.txt")}});
  page.composer->textBox()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.composer->hasTextFocus(); }));
  QTest::qWait(50);

  AttachmentTile* first = page.composer->strip()->mediaTiles().at(0);
  QTest::mousePress(first, Qt::LeftButton, {}, QPoint(20, 60));
  // The button is held 200 ms past the long-press threshold before release.
  QTest::qWait(AttachmentTile::kLongPressMs + 200);
  QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(20, 60));
  EXPECT_EQ(page.composer->attachments().securedMediaKeys, QStringList{"file:0"});

  AttachmentTile* second = page.composer->strip()->mediaTiles().at(1);
  pressAndRelease(&page.window, second, second->closeBadgeRect().center());
  EXPECT_EQ(page.composer->attachments().filePaths, QStringList{"files/1_a.txt"});
}
