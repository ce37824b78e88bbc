// test-main: widgets
#include "ui/cards/media/media_menu.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <map>
#include <stdexcept>

#include "ui/l10n/app_localizations.h"
#include "core/store/boxwell_service.h"
#include "core/media/download_copier.h"
#include "core/store/path_service.h"
#include "support/future_wait.h"
#include "core/base/futures.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/media/media_actions.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/message_bar.h"

namespace {

// Fixture that points the path and store services at a temporary data folder, swaps the media gate
// and memo store for closures over its own fields, and seeds one memo with one image and one
// video. Tests steer an outcome by setting authAnswer, unlocked and failWrites before an action,
// then read authAsked, writes and messages.
class MediaMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both temporary folders must exist before any service is pointed at them; an ASSERT failing
    // in SetUp keeps the test body from running.
    ASSERT_TRUE(data.isValid());
    ASSERT_TRUE(downloads.isValid());
    // English locale so menu labels and message texts such as "Copy" and "Saved" can be compared
    // literally.
    AppShell::localeNotifier().set(QStringLiteral("en"));
    PathService::initWithBasePath(data.path());
    // The store is reset before it is initialised so nothing from an earlier test carries over;
    // initialisation is asynchronous, so the next lines wait up to 5000 ms for it.
    BoxwellService::resetForTest();
    QFuture<void> init = BoxwellService::initInFolder(data.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return init.isFinished(); }, 5000));
    // Saves land in the second temporary folder, so tests can count the files there.
    DownloadCopier::setDownloadsFolderProvider([this] { return downloads.path(); });
    // The first closure counts every authentication request and answers at once with authAnswer;
    // the second reports whether access is already unlocked.
    MediaActions::setGateForTest({[this](QObject*) {
                                    ++authAsked;
                                    return Futures::ready(authAnswer);
                                  },
                                  [this] { return unlocked; }});
    // Lookup returns the map entry for the id, or null when the id is absent, which is how a memo
    // deleted in the meantime is simulated.
    MediaActions::setMemoStoreForTest({[this](const QString& id) -> MemoPtr {
                                         auto it = stored.find(id);
                                         return it == stored.end() ? nullptr : it->second;
                                       },
                                       [this](const MemoPtr& m) {
                                         // Throwing here happens before anything is recorded, so a
                                         // failed write leaves both writes and stored unchanged.
                                         if (failWrites) throw std::runtime_error("disk full");
                                         writes.append(m->securedMediaIndices);
                                         stored[m->id] = m;
                                       }});
    QDir(data.path()).mkpath("memo_images");
    QDir(data.path()).mkpath("videos");
    // The image is a real decodable PNG so copying to the clipboard has pixels to use; the video
    // only needs to exist as bytes for saving.
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(data.path() + "/memo_images/1_a.png"));
    QFile video(data.path() + "/videos/clip.mp4");
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.write("not really a video");
    video.close();

    memo = Memo::create("m1", "text", DateTime::local(2026, 1, 5), DateTime::local(2026, 1, 5),
                        DateTime::local(2026, 1, 5),
                        {.imagePaths = {"memo_images/1_a.png"}, .videoPaths = {"videos/clip.mp4"}});
    // The card's memo and the stored memo start as the same object, so an unchanged lookup returns
    // the very memo the card holds.
    stored[memo->id] = memo;
    card = std::make_unique<MemoCardState>(memo);
    view = std::make_unique<QWidget>();
    view->resize(400, 300);
  }

  // Static hooks are reset so the next test starts from the real gate, store and downloads folder;
  // the view is dropped before the store is reset.
  void TearDown() override {
    MediaActions::resetForTest();
    DownloadCopier::resetForTest();
    view.reset();
    BoxwellService::resetForTest();
    PathService::resetForTest();
  }

  static QStringList labels(const QList<PopupAction>& actions) {
    QStringList out;
    for (const PopupAction& a : actions) out.append(a.label);
    return out;
  }

  // Runs an action to its end and collects the message it showed, if any.
  void run(QFuture<void> f) {
    // Deleting the bar matters because a bar left on the view would be read again by the next run
    // and counted twice.
    ASSERT_TRUE(waitForFuture(f));
    if (MessageBar* bar = MessageBar::current(view.get())) {
      messages.append({bar->text(), bar->durationMs()});
      delete bar;
    }
  }

  QTemporaryDir data, downloads;
  MemoPtr memo;
  std::map<QString, MemoPtr> stored;
  std::unique_ptr<MemoCardState> card;
  std::unique_ptr<QWidget> view;
  int authAsked = 0;
  bool authAnswer = true;
  bool unlocked = true;
  bool failWrites = false;
  // One entry per store write that succeeded, holding the memo's secured keys at that moment;
  // tests use its size as the number of writes.
  QList<QStringList> writes;
  // Text and duration in milliseconds of each message bar that run() picked up.
  QList<std::pair<QString, int>> messages;
};

// Keys take the form kind:index, so "aud:0" is the first audio and "img:1" the second image, which
// the next line appends. Only images offer Copy, and the security entry follows the key list
// alone, not whether the item is revealed.
TEST_F(MediaMenuTest, EntriesByKindAndSecurity) {
  memo->securedMediaIndices = {"aud:0", "img:1"};
  memo->imagePaths.append("memo_images/1_a.png");
  memo->audioPaths = {"a.mp3"};
  memo->filePaths = {"f.pdf"};
  card->revealMedia(QStringLiteral("img:1"));
  struct Case {
    QString kind;
    int index;
    QStringList expected;
  };
  const Case cases[] = {
      {"img", 0, {"Copy", "Secure", "Save"}},
      {"img", 1, {"Copy", "Remove Security", "Save"}},  // revealed still counts as secured
      {"vid", 0, {"Secure", "Save"}},
      {"aud", 0, {"Remove Security", "Save"}},
      {"file", 0, {"Secure", "Save"}},
  };
  // The streamed kind and index name the failing row.
  for (const Case& c : cases)
    EXPECT_EQ(labels(MediaMenu::actionsFor(card.get(), view.get(), c.kind, c.index)), c.expected)
        << c.kind.toStdString() << c.index;
}

// Toggles the first video's security under each gate state. The table shows that securing asks
// only when locked, removing asks every time, and a refusal leaves the keys as they were with
// nothing written.
TEST_F(MediaMenuTest, ToggleAuthenticationMatrix) {
  struct Case {
    const char* what;
    QStringList securedBefore;
    bool revealed;
    bool unlocked;
    bool answer;
    int asks;
    QStringList securedAfter;
    bool revealedAfter;
  };
  const Case cases[] = {
      {"secure while unlocked: no question", {}, false, true, false, 0, {"vid:0"}, false},
      {"secure while locked: asked, yes", {}, false, false, true, 1, {"vid:0"}, false},
      {"secure while locked: asked, no", {}, false, false, false, 1, {}, false},
      {"remove while unlocked: always asked", {"vid:0"}, false, true, true, 1, {}, false},
      {"remove refused", {"vid:0"}, false, true, false, 1, {"vid:0"}, false},
      {"remove a revealed one forgets the reveal", {"vid:0"}, true, true, true, 1, {}, false},
  };
  // The card and memo are shared by all rows, so each row resets the keys, the reveals, the gate
  // and the counters first.
  for (const Case& c : cases) {
    memo->securedMediaIndices = c.securedBefore;
    card->clearRevealed();
    if (c.revealed) card->revealMedia(QStringLiteral("vid:0"));
    unlocked = c.unlocked;
    authAnswer = c.answer;
    authAsked = 0;
    writes.clear();
    run(MediaActions::toggleMediaSecurity(card.get(), view.get(), "vid", 0));
    EXPECT_EQ(authAsked, c.asks) << c.what;
    EXPECT_EQ(memo->securedMediaIndices, c.securedAfter) << c.what;
    EXPECT_EQ(card->revealedMedia().contains("vid:0"), c.revealedAfter) << c.what;
    // A change to the keys must cost exactly one store write; an unchanged key list, none.
    EXPECT_EQ(writes.size(), c.securedBefore == c.securedAfter ? 0 : 1) << c.what;
  }
  // Securing again after a reveal and an unsecure: veiled at once.
  EXPECT_TRUE(MediaActions::isVeiled(*card, "vid", 0) == false);
  unlocked = true;
  // Unlocked, so securing goes through without a question; the reveal was forgotten in the last
  // row, so the video is veiled at once.
  run(MediaActions::toggleMediaSecurity(card.get(), view.get(), "vid", 0));
  EXPECT_TRUE(MediaActions::isVeiled(*card, "vid", 0));
}

// Copying and saving ask only when the item is secured and not revealed; a refusal saves nothing
// and shows no message.
TEST_F(MediaMenuTest, CopyAndSaveAskOnlyWhenVeiled) {
  struct Case {
    const char* what;
    bool secured, revealed, answer;
    int asks;
    bool done;
  };
  const Case cases[] = {
      {"plain", false, false, false, 0, true},
      {"revealed", true, true, false, 0, true},
      {"veiled, yes", true, false, true, 1, true},
      {"veiled, no", true, false, false, 1, false},
  };
  for (const Case& c : cases) {
    // Saving is checked for both the image and the video at index 0.
    for (const QString& kind : {QStringLiteral("img"), QStringLiteral("vid")}) {
      memo->securedMediaIndices = c.secured ? QStringList{kind + ":0"} : QStringList{};
      card->clearRevealed();
      if (c.revealed) card->revealMedia(kind + ":0");
      authAnswer = c.answer;
      authAsked = 0;
      messages.clear();
      // The count is taken before the run so only a file added by this save is measured.
      const int filesBefore = QDir(downloads.path()).entryList(QDir::Files).size();
      run(MediaActions::saveMediaToDevice(card.get(), view.get(), kind, 0));
      EXPECT_EQ(authAsked, c.asks) << c.what << " save " << kind.toStdString();
      EXPECT_EQ(QDir(downloads.path()).entryList(QDir::Files).size(), filesBefore + (c.done ? 1 : 0)) << c.what;
      EXPECT_EQ(messages.size(), c.done ? 1 : 0) << c.what;
      if (c.done && !messages.isEmpty()) {
        EXPECT_EQ(messages[0].first, "Saved");
      }
    }
    // Copying applies to images only, so the same rows are replayed for img:0 alone.
    memo->securedMediaIndices = c.secured ? QStringList{"img:0"} : QStringList{};
    card->clearRevealed();
    if (c.revealed) card->revealMedia(QStringLiteral("img:0"));
    authAnswer = c.answer;
    authAsked = 0;
    messages.clear();
    run(MediaActions::copyImageToClipboard(card.get(), view.get(), 0));
    EXPECT_EQ(authAsked, c.asks) << c.what << " copy";
    ASSERT_EQ(messages.size(), c.done ? 1 : 0) << c.what << " copy";
    if (c.done) {
      // The copy confirmation stays for 1000 ms.
      EXPECT_EQ(messages[0], std::make_pair(QStringLiteral("Copied"), 1000));
    }
  }
}

// Each way a save can fail must still end in exactly one "Save failed: " message.
TEST_F(MediaMenuTest, SaveFailuresEndInTheFailureMessage) {
  // An empty folder path yields the message for an unavailable downloads directory.
  DownloadCopier::setDownloadsFolderProvider([] { return QString(); });
  run(MediaActions::saveMediaToDevice(card.get(), view.get(), "img", 0));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].first, "Save failed: Downloads directory unavailable");

  messages.clear();
  memo->videoPaths = {"../outside.mp4"};  // refused by the data-folder check
  run(MediaActions::saveMediaToDevice(card.get(), view.get(), "vid", 0));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].first.startsWith("Save failed: ")) << messages[0].first.toStdString();

  // A memo naming any other file of the data folder gets nothing copied out, whatever its kind.
  DownloadCopier::setDownloadsFolderProvider([this] { return downloads.path(); });
  QFile taxes(data.path() + "/taxes.pdf");
  ASSERT_TRUE(taxes.open(QIODevice::WriteOnly));
  taxes.close();
  // A file at the data folder's root, the same file reached through backslashes and "..", and an
  // image path listed as a file: each must be refused.
  memo->filePaths = {"taxes.pdf", "files\\..\\taxes.pdf", "memo_images/1_a.png"};
  for (int i = 0; i < memo->filePaths.size(); ++i) {
    messages.clear();
    run(MediaActions::saveMediaToDevice(card.get(), view.get(), "file", i));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].first.startsWith("Save failed: ")) << memo->filePaths[i].toStdString();
  }
  // Nothing at all reached the downloads folder.
  EXPECT_TRUE(QDir(downloads.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(MediaMenuTest, StaleCardsAndFailedWritesChangeNothing) {
  unlocked = true;
  int redraws = 0;
  // Each revealedChanged emission is counted as a redraw of the card.
  QObject::connect(card.get(), &MemoCardState::revealedChanged, [&] { ++redraws; });

  // The store write fails: the memo keeps its security, no redraw.
  failWrites = true;
  run(MediaActions::toggleMediaSecurity(card.get(), view.get(), "img", 0));
  EXPECT_TRUE(memo->securedMediaIndices.isEmpty());
  // The memo's update time also stays unset after the failed write.
  EXPECT_FALSE(memo->updatedAt.has_value());
  EXPECT_EQ(redraws, 0);
  failWrites = false;

  // Deleted meanwhile: nothing is written, nothing comes back.
  stored.clear();
  run(MediaActions::toggleMediaSecurity(card.get(), view.get(), "img", 0));
  EXPECT_TRUE(writes.isEmpty());
  // The memo is not added back to the store.
  EXPECT_TRUE(stored.empty());

  // Edited meanwhile: the stored memo is changed, not the card's stale copy written back.
  auto edited = Memo::create("m1", "edited text", memo->date, memo->timestamp, memo->createdAt,
                             {.imagePaths = {"memo_images/1_a.png"}});
  stored["m1"] = edited;
  run(MediaActions::toggleMediaSecurity(card.get(), view.get(), "img", 0));
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(stored["m1"]->content, "edited text");
  // The write keeps the edited content and adds the new key.
  EXPECT_EQ(stored["m1"]->securedMediaIndices, QStringList{"img:0"});
  EXPECT_EQ(memo->securedMediaIndices, QStringList{"img:0"});  // the card shows it veiled too

  // Edited so that index 0 is another image now: nothing is written.
  auto replaced = Memo::create("m1", "x", memo->date, memo->timestamp, memo->createdAt,
                               {.imagePaths = {"memo_images/2_other.png"}});
  stored["m1"] = replaced;
  writes.clear();
  run(MediaActions::toggleMediaSecurity(card.get(), view.get(), "img", 0));
  EXPECT_TRUE(writes.isEmpty());
  EXPECT_TRUE(replaced->securedMediaIndices.isEmpty());
}

// A tap on an item must start the menu closing before the item's action runs.
TEST_F(MediaMenuTest, ItemTapClosesTheMenuBeforeTheAction) {
  view->show();
  SpringPopupMenu* menu = MediaMenu::show(card.get(), view.get(), "vid", 0, view->mapToGlobal(QPoint(100, 100)));
  ASSERT_NE(menu, nullptr);
  // Progress 1.0 puts the panel and its items at their final place so the click lands on the item
  // rect.
  menu->setProgress(1.0);
  // For a video the menu holds two entries, Secure and Save.
  ASSERT_EQ(menu->actions().size(), 2);
  bool closingWhenRun = false;
  // A QPointer turns null once the menu is deleted, which is how its closing is observed.
  QPointer<SpringPopupMenu> guard(menu);
  auto actions = menu->actions();
  // Tap the first item (Secure) through the real mouse path.
  unlocked = true;
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->itemRect(0).center().toPoint());
  // Right after the click returns, the action has already secured the video, yet the menu still
  // exists and reports that it is closing.
  closingWhenRun = guard && guard->isClosing();
  EXPECT_TRUE(closingWhenRun);
  EXPECT_EQ(memo->securedMediaIndices, QStringList{"vid:0"});
  // The menu deletes itself within 2 s once closed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 2000));

  // A tap outside the panel closes without an action.
  SpringPopupMenu* second = MediaMenu::show(card.get(), view.get(), "vid", 0, view->mapToGlobal(QPoint(100, 100)));
  second->setProgress(1.0);
  QPointer<SpringPopupMenu> guard2(second);
  writes.clear();
  // A point near the far corner, away from the panel opened at (100, 100).
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(390, 290));
  ASSERT_TRUE(QTest::qWaitFor([&] { return guard2.isNull(); }, 2000));
  EXPECT_TRUE(writes.isEmpty());
}

}  // namespace
