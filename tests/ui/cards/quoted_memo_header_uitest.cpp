// test-main: widgets
#include "ui/cards/quoted_memo_header.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "support/fresh_state.h"
#include "ui/kit/app_shell.h"
#include "ui/cards/memo_card_state.h"

namespace {

// Each test opens a fresh store in its own temporary directory, in an English shell so the texts
// can be compared.
class QuotedMemoHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    FreshState::englishShell(false);
    ASSERT_TRUE(FreshState::open(dir.path()));
  }
  void TearDown() override { FreshState::close(); }

  // Content is built from the id; `originId` marks the memo as an edited version of the memo with
  // that id.
  static MemoPtr make(const QString& id, int day, std::optional<QString> originId = {}) {
    const DateTime d = DateTime::local(2025, 6, day);
    return Memo::create(id, QStringLiteral("now reads ") + id, d, d, d, {.originId = originId});
  }

  QTemporaryDir dir;
};

TEST_F(QuotedMemoHeaderTest, LookUpTable) {
  struct Case {
    const char* name;
    QList<MemoPtr> store;
    QString quoted;
    QString expected;  // the id found, empty: "Deleted memo"
  };
  // A quoted id resolves to the memo with that id, otherwise to a memo whose originId equals it; a
  // memo edited from another id does not match, so the quote reads as deleted.
  const Case cases[] = {
      {"found by id", {make("a", 1), make("b", 2, "a")}, "a", "a"},
      {"first version edited", {make("b", 2, "a")}, "a", "b"},
      {"later version edited again", {make("c", 3, "a")}, "b", ""},
      {"deleted", {make("x", 1)}, "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store is emptied before each case, so only that case's memos can match.
    for (const MemoPtr& m : BoxwellService::getAllMemos()) BoxwellService::deleteMemo(m->id);
    for (const MemoPtr& m : c.store) BoxwellService::addMemo(m);

    const DateTime today = DateTime::local(2025, 6, 9);
    MemoPtr quoting = Memo::create("q", "reply", today, today, today,
                                   {.quotedMemoId = c.quoted, .quotedMemoPreview = QStringLiteral("as it was")});
    MemoCardState card(quoting);
    std::optional<std::pair<DateTime, QString>> navigated;
    card.onQuoteNavigate = [&](DateTime day, QString id) { navigated = std::make_pair(day, id); };
    QuotedMemoHeader header(&card);
    header.resize(300, 60);
    header.show();
    // The click lands inside the header; it navigates only when a target was found.
    QTest::mouseClick(&header, Qt::LeftButton, {}, QPoint(20, 15));

    if (c.expected.isEmpty()) {
      EXPECT_EQ(header.target(), nullptr);
      EXPECT_EQ(header.shownText(), QStringLiteral("Deleted memo"));
      EXPECT_FALSE(navigated.has_value());
    } else {
      ASSERT_NE(header.target(), nullptr);
      EXPECT_EQ(header.target()->id, c.expected);
      EXPECT_EQ(header.shownText(), QStringLiteral("as it was"));  // the stored preview, not today's text
      ASSERT_TRUE(navigated.has_value());
      EXPECT_EQ(navigated->second, c.expected);
      // Navigation uses the found memo's own date and id, not those of the quoting memo.
      EXPECT_EQ(navigated->first, header.target()->date);
    }
  }
}

// The target is looked up when the header is built; refresh looks it up again, so a deletion in
// between shows on the next redraw.
TEST_F(QuotedMemoHeaderTest, AQuotedMemoDeletedMeanwhileShowsDeletedAtTheNextRedraw) {
  BoxwellService::addMemo(make("a", 1));
  const DateTime today = DateTime::local(2025, 6, 9);
  MemoCardState card(Memo::create("q", "reply", today, today, today, {.quotedMemoId = QStringLiteral("a")}));
  QuotedMemoHeader header(&card);
  EXPECT_NE(header.target(), nullptr);
  EXPECT_EQ(header.shownText(), QString());  // no stored preview: an empty text
  BoxwellService::deleteMemo(QStringLiteral("a"));
  header.refresh();
  EXPECT_EQ(header.shownText(), QStringLiteral("Deleted memo"));
}

}  // namespace
