#include "core/base/clock.h"
#include "core/google/recurrence_service.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"
#include "core/sync/mesh/tailscale_service.h"
#include "support/memory_secure_store.h"

namespace {

class RecurrenceServiceTest : public ::testing::Test {
 protected:
  Clock::ScopedFake clock{DateTime::local(2025, 6, 15, 12)};

  void SetUp() override {
    BoxwellService::resetForTest();  // closes the boxes of the case before, in their folder
    dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
    secure = MemorySecureStore::install();
    ASSERT_TRUE(BoxwellService::initInFolder(dir->path()).isFinished());
    TailscaleService::resetForTest();
  }
  void TearDown() override {
    TailscaleService::resetForTest();
    BoxwellService::resetForTest();
    SecureStore::setBackend(nullptr);
  }

  static MemoPtr add(const QString& id, int day, std::optional<QString> group) {
    const DateTime date = DateTime::local(2025, 6, day);
    MemoPtr m = Memo::create(id, id, date, date.addSeconds(9 * 3600), date);
    m->recurrenceGroupId = std::move(group);
    BoxwellService::addMemo(m);
    return m;
  }

  static QStringList storedIds() {
    QStringList ids;
    for (const MemoPtr& m : BoxwellService::getAllMemos()) ids << m->id;
    return ids;
  }

  static QStringList tombstonedIds() { return BoxwellService::getAllTombstones().keys(); }

  std::unique_ptr<QTemporaryDir> dir;
  std::shared_ptr<MemorySecureStore> secure;
};

TEST_F(RecurrenceServiceTest, DeletionsAgainstTheStore) {
  struct Case {
    const char* what;
    bool future;          // deleteFutureRecurring, else deleteThisOnly
    const char* target;   // the memo handed in
    bool meshConnected;
    QStringList kept;
    QStringList tombstoned;
  };
  const Case cases[] = {
      {"this only", false, "g2", false, {"g1", "g3", "h3", "solo"}, {"g2"}},
      {"this and later of the series", true, "g2", false, {"g1", "h3", "solo"}, {"g2", "g3"}},
      {"from the first of the series", true, "g1", true, {"h3", "solo"}, {"g1", "g2", "g3"}},
      {"a memo outside any series deletes itself alone", true, "solo", false, {"g1", "g2", "g3", "h3"}, {"solo"}},
  };
  for (const Case& c : cases) {
    SetUp();
    QMap<QString, MemoPtr> memos;
    memos["g1"] = add("g1", 1, QStringLiteral("g"));
    memos["g2"] = add("g2", 2, QStringLiteral("g"));
    memos["g3"] = add("g3", 3, QStringLiteral("g"));
    memos["h3"] = add("h3", 3, QStringLiteral("h"));
    memos["solo"] = add("solo", 2, std::nullopt);
    TailscaleService::statusNotifier().set(c.meshConnected ? TailscaleStatus::connected
                                                           : TailscaleStatus::disconnected);
    const MemoPtr target = memos[QString::fromLatin1(c.target)];
    QFuture<void> f = c.future ? RecurrenceService::deleteFutureRecurring(target)
                               : RecurrenceService::deleteThisOnly(target);
    ASSERT_TRUE(f.isFinished()) << c.what;
    EXPECT_NO_THROW(f.waitForFinished()) << c.what;
    EXPECT_EQ(storedIds(), c.kept) << c.what;
    EXPECT_EQ(tombstonedIds(), c.tombstoned) << c.what;
    TearDown();
  }
}

TEST_F(RecurrenceServiceTest, AStoreFailureFailsTheFuture) {
  MemoPtr m = add("g1", 1, QStringLiteral("g"));
  BoxwellService::resetForTest();  // the boxes are closed: every write fails
  QFuture<void> f = RecurrenceService::deleteThisOnly(m);
  ASSERT_TRUE(f.isFinished());
  EXPECT_ANY_THROW(f.waitForFinished());
}

}  // namespace
