// test-main: widgets
#include "ui/cards/swipeable_memo_card.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QContextMenuEvent>
#include <QTest>
#include <QMenu>
#include <QTextBrowser>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "core/webrtc/fake_rtc.h"
#include "core/webrtc/webrtc_service.h"
#include "support/app_server/signed_in_user.h"
#include "support/future_wait.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/message_bar.h"

namespace {

// `tweak` changes the memo in place before it is returned, so cases can add media, segments or
// ids.
MemoPtr plainMemo(const QString& id = QStringLiteral("m1"), const std::function<void(Memo&)>& tweak = {}) {
  const DateTime day = DateTime::local(2025, 3, 10);
  MemoPtr m = Memo::create(id, QStringLiteral("hello"), day, DateTime::local(2025, 3, 10, 9, 5),
                           DateTime::local(2025, 3, 10, 9, 5));
  if (tweak) tweak(*m);
  return m;
}

// The counters count each callback; `order` records only haptic, quote, open and close, so their
// sequence can be checked.
struct Calls {
  int quote = 0, open = 0, close = 0, del = 0, edit = 0, haptic = 0;
  QStringList order;
};

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppShell::resetForTest();
    AppShell::setPlatformDarkProvider([] { return false; });
    AppShell::localeNotifier().set(QStringLiteral("en"));
    WebRTCService::resetForTest();
    // The light impact is recorded instead of vibrating, so the tests can check when it happens
    // compared with the quote.
    SwipeableMemoCard::setLightImpactHandler([this] {
      ++calls.haptic;
      calls.order << QStringLiteral("haptic");
    });
    window = std::make_unique<QWidget>();
    window->resize(500, 400);
    auto* col = new QVBoxLayout(window.get());
    host = new QWidget(window.get());
    col->addWidget(host);
    col->addStretch(1);
    (void)new QVBoxLayout(host);
    window->show();
  }

  void TearDown() override {
    // The window goes first, so cards are destroyed while the handlers they might call are still
    // set.
    window.reset();
    SwipeableMemoCard::setLightImpactHandler({});
    WebRTCService::resetForTest();
    AppShell::resetForTest();
  }

  SwipeableMemoCard::Fields fieldsFor(MemoPtr memo, bool withEdit = true) {
    SwipeableMemoCard::Fields f;
    f.memo = std::move(memo);
    f.onQuote = [this] { ++calls.quote; calls.order << QStringLiteral("quote"); };
    f.onSwipeOpen = [this] { ++calls.open; calls.order << QStringLiteral("open"); };
    f.onSwipeClose = [this] { ++calls.close; calls.order << QStringLiteral("close"); };
    f.onDelete = [this] { ++calls.del; };
    // Without onEdit the card offers no Edit entry, which is how a calendar-event memo is shown.
    if (withEdit) f.onEdit = [this] { ++calls.edit; };
    return f;
  }

  SwipeableMemoCard* make(SwipeableMemoCard::Fields f) {
    auto* card = new SwipeableMemoCard(std::move(f), host);
    host->layout()->addWidget(card);
    card->show();
    // Processing events applies the layout, so the face has its real size before a drag measures
    // from it.
    QApplication::processEvents();
    return card;
  }

  // A horizontal mouse drag across the face, in steps, then the release.
  static void drag(SwipeableMemoCard* card, const QList<int>& steps) {
    QWidget* face = card->face();
    // The press is at the face's horizontal centre; each step adds to the position, so offsets add
    // up from the press point.
    QPointF local(face->width() / 2.0, 10);
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent e(type, local, face->mapToGlobal(local), button, buttons, Qt::NoModifier);
      QApplication::sendEvent(face, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    for (int dx : steps) {
      local += QPointF(dx, 0);
      send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  }

  static QStringList menuTexts(SwipeableMemoCard* card) {
    std::unique_ptr<QMenu> menu(card->createContextMenu());
    QStringList texts;
    // A card that builds no menu gives an empty list.
    if (!menu) return texts;
    for (QAction* a : menu->actions()) texts << a->text();
    return texts;
  }

  std::unique_ptr<QWidget> window;
  QWidget* host = nullptr;
  Calls calls;
};

TEST_F(CardTest, DragEndDecidesByTheOffsetReached) {
  struct Case {
    QList<int> steps;  // mouse moves after the press (the first passes the drag threshold)
    double offset;     // where the face settles
    int quote, open, close;
    const char* what;
  };
  // Right ends over 40 quote (with a haptic) and close, up to 40 only close; left ends at -30 or
  // above close, and further left open at -60. Every end that does not open reports a close.
  const Case cases[] = {
      {{30}, 0, 0, 0, 1, "right to 30 springs back without quoting"},
      {{40}, 0, 0, 0, 1, "exactly 40 does not quote"},
      {{50}, 0, 1, 0, 1, "right to 50 quotes"},
      {{-30}, 0, 0, 0, 1, "exactly -30 closes"},
      {{-45}, -60, 0, 1, 0, "left to -45 opens"},
      {{-200}, -60, 0, 1, 0, "far left is clamped and opens"},
      {{200}, 0, 1, 0, 1, "far right is clamped and quotes"},
  };
  for (const Case& c : cases) {
    calls = {};
    SwipeableMemoCard* card = make(fieldsFor(plainMemo()));
    drag(card, c.steps);
    EXPECT_EQ(card->dragOffset(), c.offset) << c.what;
    EXPECT_EQ(calls.quote, c.quote) << c.what;
    // The haptic fires exactly when a quote does.
    EXPECT_EQ(calls.haptic, c.quote) << c.what;
    EXPECT_EQ(calls.open, c.open) << c.what;
    EXPECT_EQ(calls.close, c.close) << c.what;
    delete card;
  }
}

TEST_F(CardTest, DragUpdatesStayWithinTheLimits) {
  SwipeableMemoCard* card = make(fieldsFor(plainMemo()));
  // Updates are clamped to kMinOffset and kMaxOffset; a NaN update sets the offset to 0.
  card->dragUpdate(-500);
  EXPECT_EQ(card->dragOffset(), SwipeableMemoCard::kMinOffset);
  card->dragUpdate(1000);
  EXPECT_EQ(card->dragOffset(), SwipeableMemoCard::kMaxOffset);
  card->dragUpdate(std::nan(""));
  EXPECT_EQ(card->dragOffset(), 0);
}

TEST_F(CardTest, AnOpenCardDraggedRightClosesOnlyPastTheThreshold) {
  struct Case {
    int dx;
    double offset;
    int quote, open, close;
  };
  // From -60: +20 -> -40 stays open; +35 -> -25 closes; +110 -> 50 quotes and closes.
  const Case cases[] = {{20, -60, 0, 1, 0}, {35, 0, 0, 0, 1}, {110, 0, 1, 0, 1}};
  for (const Case& c : cases) {
    SwipeableMemoCard::Fields f = fieldsFor(plainMemo());
    f.isSwipeOpen = true;
    SwipeableMemoCard* card = make(std::move(f));
    // An open flag from the list starts the card at -60.
    ASSERT_EQ(card->dragOffset(), -60);
    // The counters are reset after the card is built, so only what dragEnd reports is counted.
    calls = {};
    card->dragUpdate(c.dx);
    card->dragEnd();
    EXPECT_EQ(card->dragOffset(), c.offset) << c.dx;
    EXPECT_EQ(calls.quote, c.quote) << c.dx;
    EXPECT_EQ(calls.open, c.open) << c.dx;
    EXPECT_EQ(calls.close, c.close) << c.dx;
    delete card;
  }
}

TEST_F(CardTest, QuoteComesBeforeTheCloseAndAfterTheHaptic) {
  SwipeableMemoCard* card = make(fieldsFor(plainMemo()));
  drag(card, {60});
  // The haptic comes first, then the quote, and only then the close.
  EXPECT_EQ(calls.order, (QStringList{"haptic", "quote", "close"}));
}

TEST_F(CardTest, ReadOnlyTakesNoDragAndNoMenu) {
  SwipeableMemoCard::Fields f = fieldsFor(plainMemo());
  f.readOnly = true;
  SwipeableMemoCard* card = make(std::move(f));
  // Drags both ways are ignored and no menu is built, so nothing can be quoted, opened or closed.
  drag(card, {-80});
  drag(card, {80});
  EXPECT_EQ(card->dragOffset(), 0);
  EXPECT_EQ(calls.quote + calls.open + calls.close, 0);
  EXPECT_EQ(card->createContextMenu(), nullptr);
}

TEST_F(CardTest, FollowsTheListsOpenFlagAndResetCounter) {
  SwipeableMemoCard* card = make(fieldsFor(plainMemo()));
  card->cardState()->revealSegments({{0, QStringLiteral("secret")}});
  card->cardState()->revealMedia(QStringLiteral("img:0"));

  SwipeableMemoCard::Fields f = fieldsFor(plainMemo());
  f.isSwipeOpen = true;
  card->setFields(f);
  // With the same reset counter the open flag moves the card, and the revealed segment is kept.
  EXPECT_EQ(card->dragOffset(), -60) << "the list holds it open";
  EXPECT_FALSE(card->cardState()->revealedSegments().isEmpty()) << "same counter keeps what was revealed";

  f.isSwipeOpen = false;
  f.swipeResetCounter = 1;
  // Changing the counter from 0 to 1 closes the card and forgets both revealed segments and
  // revealed media.
  card->setFields(f);
  EXPECT_EQ(card->dragOffset(), 0) << "another card opened, or a background tap";
  EXPECT_TRUE(card->cardState()->revealedSegments().isEmpty());
  EXPECT_TRUE(card->cardState()->revealedMedia().isEmpty());

  // A card being dragged while the list rebuilds it snaps back.
  card->dragUpdate(30);
  // Handing over the same fields in the middle of a drag still puts the face back at 0.
  card->setFields(f);
  EXPECT_EQ(card->dragOffset(), 0);
}

TEST_F(CardTest, MenuEntriesFollowEditAndTheWebState) {
  using I = SwipeableMemoCard::MenuItem;
  struct Case {
    bool canEdit;
    bool web;
    QList<I> items;
  };
  // Edit needs the edit rights and Send to Web a web connection; the order is always edit, quote,
  // send, delete.
  const Case cases[] = {
      {true, false, {I::edit, I::quote, I::delete_}},
      {true, true, {I::edit, I::quote, I::sendToWeb, I::delete_}},
      {false, true, {I::quote, I::sendToWeb, I::delete_}},
      {false, false, {I::quote, I::delete_}},
  };
  for (const Case& c : cases) EXPECT_EQ(SwipeableMemoCard::menuItems(c.canEdit, c.web), c.items);

  // The real menu, for a calendar-event memo (the list gives it no onEdit) and a plain one.
  MemoPtr event = plainMemo(QStringLiteral("e1"), [](Memo& m) { m.calendarEventId = QStringLiteral("ev"); });
  SwipeableMemoCard* eventCard = make(fieldsFor(event, /*withEdit=*/false));
  SwipeableMemoCard* plainCard = make(fieldsFor(plainMemo()));
  EXPECT_EQ(menuTexts(eventCard), (QStringList{"Quote", "Delete"}));
  // A menu is built on each request, so entries follow the web state at the moment it opens.
  WebRTCService::stateNotifier().set(WebRTCState::connected);
  EXPECT_EQ(menuTexts(eventCard), (QStringList{"Quote", "Send to Web", "Delete"}));
  EXPECT_EQ(menuTexts(plainCard), (QStringList{"Edit", "Quote", "Send to Web", "Delete"}));

  // Each entry does its own action.
  std::unique_ptr<QMenu> menu(plainCard->createContextMenu());
  const QList<QAction*> actions = menu->actions();
  // The entries are Edit, Quote, Send to Web and Delete in that order; Send to Web is left
  // untriggered, since it would go out over the web connection.
  actions[0]->trigger();
  actions[1]->trigger();
  actions[3]->trigger();
  EXPECT_EQ(calls.edit, 1);
  EXPECT_EQ(calls.quote, 1);
  EXPECT_EQ(calls.del, 1);
}

TEST_F(CardTest, SendToWebReportsOnlyADelivery) {
  struct Case {
    std::function<void(Memo&)> tweak;
    WebRTCState state;
    QString message;  // empty: no message bar
  };
  // A message appears only for a secured memo, whether secured by media or by text segments; being
  // connected without a verified page, or being disconnected, gives no message.
  const Case cases[] = {
      // Connected, but no verified page took the memo: no success is claimed.
      {{}, WebRTCState::connected, QString()},
      {[](Memo& m) { m.securedMediaIndices = {QStringLiteral("img:0")}; }, WebRTCState::connected,
       QStringLiteral("Secured memos cannot be sent to web")},
      {[](Memo& m) { m.encryptedSegments = {QStringLiteral("iv:ct")}; }, WebRTCState::connected,
       QStringLiteral("Secured memos cannot be sent to web")},
      // Nothing reached a web page: no success is claimed.
      {{}, WebRTCState::disconnected, QString()},
  };
  for (const Case& c : cases) {
    // Any earlier bar is deleted, so each case starts with none.
    delete MessageBar::current(window.get());
    WebRTCService::stateNotifier().set(c.state);
    SwipeableMemoCard* card = make(fieldsFor(plainMemo(QStringLiteral("s"), c.tweak)));
    card->sendToWeb();
    // The event loop gets time for a message from the asynchronous send to show up.
    spinEventLoop(20);
    MessageBar* bar = MessageBar::current(window.get());
    EXPECT_EQ(bar ? bar->text() : QString(), c.message);
    delete card;
  }
}

TEST_F(CardTest, SendToWebReportsADeliveryToAVerifiedPage) {
  SignedInUser user;
  ASSERT_TRUE(user.setUp());
  // The fake peer factory lets an offer from page "w" create a connection whose channel the test
  // controls.
  WebRTCService::setPeerConnectionFactoryForTest(FakePeer::factory());
  WebRTCService::handleSignalingMessageForTest(
      QJsonObject{{"type", "offer"}, {"from", "w"}, {"payload", QJsonObject{{"sdp", "remote-offer"}}}});
  spinEventLoop(10);
  FakeChannel* channel = static_cast<FakePeer*>(WebRTCService::connectionForTest(QStringLiteral("w")))->announceChannel();
  spinEventLoop(10);
  channel->setState(RtcChannelState::open);
  // The page answers the verify challenge with the signed-in user's token, which makes "w"
  // verified.
  channel->receive(QString::fromUtf8(QJsonDocument(QJsonObject{{"type", "verify"}, {"action", "challenge"}, {"token", user.pageToken()}})
                                         .toJson(QJsonDocument::Compact)));
  ASSERT_TRUE(QTest::qWaitFor([] { return WebRTCService::isVerifiedForTest(QStringLiteral("w")); }, 5000));

  SwipeableMemoCard* card = make(fieldsFor(plainMemo(QStringLiteral("delivered"))));
  card->sendToWeb();
  ASSERT_TRUE(QTest::qWaitFor([this] { return MessageBar::current(window.get()) != nullptr; }, 5000));
  // The bar shows the Send to Web text only after delivery, and the channel carries the memo's id
  // in its JSON.
  EXPECT_EQ(MessageBar::current(window.get())->text(), QStringLiteral("Send to Web"));
  EXPECT_TRUE(std::any_of(channel->texts.begin(), channel->texts.end(),
                          [](const QString& t) { return t.contains(QLatin1String("\"id\":\"delivered\"")); }));
  delete card;
}

TEST_F(CardTest, SameDayRuleAndTimeText) {
  struct Case {
    DateTime date, timestamp, createdAt;
    bool sameDay;
    QString text;
  };
  // A memo filed on the day it was created shows the time alone; filed under another day, it shows
  // the full creation date and time, taken from createdAt rather than timestamp.
  const Case cases[] = {
      {DateTime::local(2025, 3, 10), DateTime::local(2025, 3, 10, 7, 3), DateTime::local(2025, 3, 10, 7, 3), true,
       QStringLiteral("07:03")},
      // Filed under yesterday, written today: the creation date and time in full.
      {DateTime::local(2025, 3, 9), DateTime::local(2025, 3, 10, 23, 59), DateTime::local(2025, 3, 10, 23, 58), false,
       QStringLiteral("2025.03.10 23:58")},
  };
  for (const Case& c : cases) {
    MemoPtr m = Memo::create(QStringLiteral("t"), QStringLiteral("x"), c.date, c.timestamp, c.createdAt);
    EXPECT_EQ(SwipeableMemoCard::isSameDay(*m), c.sameDay);
    EXPECT_EQ(SwipeableMemoCard::timeText(*m), c.text);
  }
}

TEST_F(CardTest, SectionsAreLaidOutInTheirOrder) {
  struct Case {
    std::function<void(Memo&)> tweak;
    QStringList classes;  // the content's section widgets, top to bottom
  };
  // With every section present the order is quote, label, text, images, videos, audio, files and
  // one link card per URL; an empty body leaves only the label.
  const Case cases[] = {
      {[](Memo& m) {
         m.quotedMemoId = QStringLiteral("q");
         m.imagePaths = {QStringLiteral("memo_images/1_a.png")};
         m.videoPaths = {QStringLiteral("videos/1_a.mp4")};
         m.audioPaths = {QStringLiteral("audios/1_a.m4a")};
         m.filePaths = {QStringLiteral("files/1_a.pdf")};
         m.linkCardUrls = {QStringLiteral("https://a.example"), QStringLiteral("https://b.example")};
       },
       {"QuotedMemoHeader", "QLabel", "MemoTextView", "MemoImageGrid", "MemoVideoGrid", "MemoAudioList",
        "MemoFileList", "LinkCardWidget", "LinkCardWidget"}},
      {[](Memo& m) { m.content.clear(); }, {"QLabel"}},
      {[](Memo& m) {
         // When a memo is both a calendar event and a markdown file, the calendar body is used.
         m.calendarEventId = QStringLiteral("ev");
         m.mdFilePath = QStringLiteral("md_files/a.md");
       },
       {"CalendarEventBody"}},
      {[](Memo& m) { m.mdFilePath = QStringLiteral("md_files/a.md"); }, {"MarkdownMemoBody"}},
  };
  for (const Case& c : cases) {
    SwipeableMemoCard* card = make(fieldsFor(plainMemo(QStringLiteral("c"), c.tweak)));
    QStringList classes;
    QLayout* col = card->content()->layout();
    for (int i = 0; i < col->count(); ++i) {
      // Only widgets are counted, so stretches and spacers in the layout are skipped.
      if (QWidget* w = col->itemAt(i)->widget()) classes << QString::fromLatin1(w->metaObject()->className());
    }
    EXPECT_EQ(classes, c.classes);
    delete card;
  }
}

TEST_F(CardTest, TheDeleteStripIsUncoveredAndDeletes) {
  SwipeableMemoCard* card = make(fieldsFor(plainMemo()));
  card->dragUpdate(-60);
  card->dragEnd();
  QApplication::processEvents();
  // The wait gives the kSlideMs slide time to finish before geometry is read.
  spinEventLoop(SwipeableMemoCard::kSlideMs + 50);
  QToolButton* strip = card->deleteStrip();
  EXPECT_EQ(strip->width(), SwipeableMemoCard::kStripWidth);
  // The strip sits at the card's right edge, and the face ends just to its left.
  EXPECT_EQ(strip->geometry().right(), card->width() - 1);
  EXPECT_EQ(card->face()->geometry().right(), card->width() - 1 - SwipeableMemoCard::kStripWidth);
  strip->click();
  EXPECT_EQ(calls.del, 1);
}

}  // namespace

// Right-clicking the memo's text opens the card's menu, as on blank card space: the text has no
// menu of its own without a selection and passes the click on.
TEST_F(CardTest, RightClickOnTheTextOpensTheCardMenu) {
  SwipeableMemoCard* card = make(fieldsFor(plainMemo()));
  auto* text = card->findChild<QTextBrowser*>();
  ASSERT_NE(text, nullptr);
  QWidget* surface = text->viewport();
  const QPoint onText(4, 4);
  // The context menu event is sent straight to the viewport, as a right click on the text would
  // be.
  QContextMenuEvent click(QContextMenuEvent::Mouse, onText, surface->mapToGlobal(onText));
  QApplication::sendEvent(surface, &click);
  // The card's menu is found as the active popup, and it must contain Edit.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QStringList texts;
  for (QAction* a : menu->actions()) texts << a->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Edit"))) << texts.join(", ").toStdString();
  // Closing the popup keeps it from catching input in later tests.
  menu->close();
}
