// test-tz: UTC Asia/Seoul Europe/Berlin
#include "core/base/clock.h"
#include "core/store/boxwell_service.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

#include "boxwell/box/boxwell.h"
#include "core/store/secure_store.h"
#include "core/base/local_date_time.h"
#include "support/memory_secure_store.h"

namespace {

// Every stamp the service writes comes from this fixed instant through the fake clock. The
// expected tombstone and update times are derived from it.
const DateTime kNow = DateTime::local(2025, 6, 15, 12, 0, 0);

// Each test starts from an empty temporary data folder and an in-memory secure store. It opens the
// boxes once in SetUp and can call start() again to simulate a restart over the same files.
class BoxwellServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    secure_ = MemorySecureStore::install();
    start();
  }
  // The service is reset first and the secure backend detached afterwards, so no later test sees
  // this test's boxes or secrets.
  void TearDown() override {
    BoxwellService::resetForTest();
    SecureStore::setBackend(nullptr);
  }

  // A process start: the boxes are opened and the secrets loaded.
  void start() {
    // Dropping the open boxes before init makes each start reread the files, as a new process
    // would.
    BoxwellService::resetForTest();
    QFuture<void> f = BoxwellService::initInFolder(dir_.path());
    ASSERT_TRUE(f.isFinished());  // the in-memory secure store answers at once
  }

  static MemoPtr memo(const QString& id, DateTime date, DateTime timestamp) {
    return Memo::create(id, "text of " + id, date, timestamp, kNow);
  }

  // A file that will not open raises a test failure and yields empty bytes, so the caller's checks
  // still run.
  QByteArray fileBytes(const char* name) {
    QFile f(dir_.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
  }

  // The raw settings box is used to plant and inspect entries, including nulls and wrong kinds,
  // that the service's setters would never write.
  boxwell::Box<boxwell::Value>& settings() { return boxwell::Boxwell::instance().box("settings"); }

  QTemporaryDir dir_;
  std::shared_ptr<MemorySecureStore> secure_;
  // The clock stays at kNow for every test unless a test moves it with set.
  Clock::ScopedFake clock_{kNow};
};

// Box names are passed in mixed case, while the files on disk are all lower case.
TEST_F(BoxwellServiceTest, InitOpensTheFourBoxesInTheDataFolder) {
  for (const char* file : {"memos.boxwell", "settings.boxwell", "synctombstones.boxwell", "calendartombstones.boxwell"})
    EXPECT_TRUE(QFile::exists(dir_.filePath(file))) << file;
  auto& bw = boxwell::Boxwell::instance();
  EXPECT_NO_THROW(bw.box<Memo>("memos"));
  EXPECT_NO_THROW(bw.box<std::string>("syncTombstones"));
}

// After a reset, every read needs the boxes to be open and throws BoxwellError rather than
// returning an empty result.
TEST_F(BoxwellServiceTest, GettersFailWhenTheBoxesAreNotOpen) {
  BoxwellService::resetForTest();
  EXPECT_THROW(BoxwellService::getAllMemos(), boxwell::BoxwellError);
  EXPECT_THROW(BoxwellService::getMemosForDate(kNow), boxwell::BoxwellError);
  EXPECT_THROW(BoxwellService::getThemeMode(), boxwell::BoxwellError);
  EXPECT_THROW(BoxwellService::isTombstoned("x"), boxwell::BoxwellError);
}

TEST_F(BoxwellServiceTest, MemosPersistInKeyOrderAndCanSaveThemselves) {
  const DateTime day = DateTime::local(2025, 6, 15);
  for (const QString& id : QStringList{"b", "a", QString::fromUtf8("\xef\xbf\xbd"), QString::fromUtf8("\xf0\x9f\x98\x80")})
    BoxwellService::addMemo(memo(id, day, day));
  start();  // a restart reads them back from the file
  QStringList ids;
  for (const MemoPtr& m : BoxwellService::getAllMemos()) ids << m->id;
  // Key order is by UTF-16 code units: the surrogate pair of U+1F600 sorts before U+FFFD.
  EXPECT_EQ(ids, (QStringList{"a", "b", QString::fromUtf8("\xf0\x9f\x98\x80"), QString::fromUtf8("\xef\xbf\xbd")}));

  MemoPtr a = BoxwellService::getMemoById("a");
  ASSERT_TRUE(a);
  a->content = "changed";
  // The memo writes itself through save, without going through the service, and the restart must
  // still read the new content.
  a->save();
  start();
  EXPECT_EQ(BoxwellService::getMemoById("a")->content, "changed");
  EXPECT_EQ(BoxwellService::getMemoById("nope"), nullptr);

  BoxwellService::deleteMemo("a");
  // Deleting an id that is absent is a no-op, and deleting never records a sync tombstone.
  BoxwellService::deleteMemo("a");  // absent: no error
  EXPECT_EQ(BoxwellService::getMemoById("a"), nullptr);
  EXPECT_FALSE(BoxwellService::isTombstoned("a"));  // deleting writes no tombstone
}

TEST_F(BoxwellServiceTest, UpdateMemoStampsTheClockAndKeepsTheId) {
  MemoPtr m = memo("m", kNow, kNow);
  BoxwellService::addMemo(m);
  clock_.set(kNow.addSeconds(90));
  BoxwellService::updateMemo(m);
  start();
  const MemoPtr back = BoxwellService::getMemoById("m");
  ASSERT_TRUE(back && back->updatedAt);
  EXPECT_EQ(*back->updatedAt, kNow.addSeconds(90));
  // The stamp is the faked clock 90 seconds after kNow, kept as local time rather than converted
  // to UTC.
  EXPECT_FALSE(back->updatedAt->isUtc());
}

TEST_F(BoxwellServiceTest, RefusesIdsOverTheKeyLimitBeforeWriting) {
  const QString tooLong(256, QLatin1Char('x'));
  // 256 characters are over the limit and 255 pass, as the last check shows. Write paths throw
  // invalid_argument before touching the box, while isTombstoned and deleteMemo answer false or do
  // nothing.
  EXPECT_THROW(BoxwellService::addMemo(memo(tooLong, kNow, kNow)), std::invalid_argument);
  EXPECT_THROW(BoxwellService::addTombstone(tooLong), std::invalid_argument);
  EXPECT_FALSE(BoxwellService::isTombstoned(tooLong));
  EXPECT_NO_THROW(BoxwellService::deleteMemo(tooLong));
  EXPECT_TRUE(BoxwellService::getAllMemos().isEmpty());
  EXPECT_NO_THROW(BoxwellService::addMemo(memo(QString(255, QLatin1Char('x')), kNow, kNow)));
}

TEST_F(BoxwellServiceTest, FindMemoByOriginIdTakesOriginOrOwnId) {
  MemoPtr first = memo("v1", kNow, kNow);
  MemoPtr second = memo("v2", kNow, kNow);
  second->originId = "v1";
  MemoPtr other = memo("w", kNow, kNow);
  BoxwellService::addMemo(second);
  BoxwellService::addMemo(other);
  // With only v2 present, its originId of v1 matches. Once v1 is added under its own id it wins,
  // being first in key order.
  EXPECT_EQ(BoxwellService::findMemoByOriginId("v1"), second);  // v1 itself is gone
  BoxwellService::addMemo(first);
  EXPECT_EQ(BoxwellService::findMemoByOriginId("v1"), first);  // key order: v1 before v2
  EXPECT_EQ(BoxwellService::findMemoByOriginId("w"), other);
  EXPECT_EQ(BoxwellService::findMemoByOriginId("none"), nullptr);
}

QStringList ids(const QList<MemoPtr>& memos) {
  QStringList out;
  for (const MemoPtr& m : memos) out << m->id;
  return out;
}

// The definition: every memo on the day, by timestamp, ties in key order.
QStringList byScan(const DateTime& day) {
  // The reference answer scans every memo and uses stable_sort on timestamps. Ties therefore keep
  // getAllMemos' key order, which is what the day query must reproduce.
  QList<MemoPtr> all = BoxwellService::getAllMemos();
  QList<MemoPtr> on;
  for (const MemoPtr& m : all)
    if (m->isOnDate(day)) on << m;
  std::stable_sort(on.begin(), on.end(), [](const MemoPtr& a, const MemoPtr& b) { return a->timestamp.isBefore(b->timestamp); });
  return ids(on);
}

TEST_F(BoxwellServiceTest, MemosForDateSortByTimestampThenKey) {
  const DateTime day = DateTime::local(2025, 6, 15);
  BoxwellService::addMemo(memo("c", day, DateTime::local(2025, 6, 15, 9)));
  BoxwellService::addMemo(memo("b", day, DateTime::local(2025, 6, 15, 8)));
  BoxwellService::addMemo(memo("a", day, DateTime::local(2025, 6, 15, 8)));
  // 08:30 local stored as UTC sorts between the 08:00 pair and 09:00, because instants are
  // compared, not clock readings.
  BoxwellService::addMemo(memo("u", day, DateTime::local(2025, 6, 15, 8, 30).toUtc()));  // instants compared
  // The query time 17:00 is ignored and only the day counts. a and b tie at 08:00 and fall back to
  // key order.
  EXPECT_EQ(ids(BoxwellService::getMemosForDate(DateTime::local(2025, 6, 15, 17))), (QStringList{"a", "b", "u", "c"}));
  // A new list each time: changing the box afterwards does not change it.
  QList<MemoPtr> list = BoxwellService::getMemosForDate(day);
  BoxwellService::deleteMemo("a");
  // The returned list was taken before the delete and still holds four memos.
  EXPECT_EQ(list.size(), 4);
  EXPECT_EQ(ids(BoxwellService::getMemosForDate(day)), (QStringList{"b", "u", "c"}));
}

// The file runs under three time zones. The local-midnight cases must hold in each of them, while
// UTC dates use the UTC calendar.
TEST_F(BoxwellServiceTest, MemosForDateAroundMidnightLocalAndUtc) {
  BoxwellService::addMemo(memo("late", DateTime::local(2025, 5, 1, 23, 59, 59, 999), DateTime::local(2025, 5, 1, 23, 59, 59, 999)));
  BoxwellService::addMemo(memo("early", DateTime::local(2025, 5, 2), DateTime::local(2025, 5, 2)));
  // UTC dates count by the UTC calendar, whatever the local zone.
  BoxwellService::addMemo(memo("utcLate", DateTime::utc(2025, 5, 1, 23, 30), DateTime::utc(2025, 5, 1, 23, 30)));
  BoxwellService::addMemo(memo("utcEarly", DateTime::utc(2025, 5, 2, 0, 0), DateTime::utc(2025, 5, 2, 0, 0)));
  const QStringList may1 = ids(BoxwellService::getMemosForDate(DateTime::local(2025, 5, 1)));
  const QStringList may2 = ids(BoxwellService::getMemosForDate(DateTime::local(2025, 5, 2, 23, 59)));
  EXPECT_TRUE(may1.contains("late") && may1.contains("utcLate")) << may1.join(',').toStdString();
  EXPECT_TRUE(may2.contains("early") && may2.contains("utcEarly")) << may2.join(',').toStdString();
  EXPECT_EQ(may1.size(), 2);
  EXPECT_EQ(may2.size(), 2);
  EXPECT_EQ(may1, byScan(DateTime::local(2025, 5, 1)));
  // A UTC query day must agree with the reference scan in every zone.
  EXPECT_EQ(ids(BoxwellService::getMemosForDate(DateTime::utc(2025, 5, 1, 12))), byScan(DateTime::utc(2025, 5, 1, 12)));
}

TEST_F(BoxwellServiceTest, DayQueryFollowsEveryWriteAndMatchesTheDefinition) {
  std::mt19937 rng(7);
  const DateTime base = DateTime::local(2025, 3, 28);  // spans the spring daylight-saving change
  auto randomTime = [&] {
    // rng() % 432000 picks a second within five days (5 × 24 × 3600), scaled to microseconds. Half
    // the times are then turned into UTC.
    const int64_t us = static_cast<int64_t>(rng() % (5LL * 24 * 3600)) * 1'000'000;
    const DateTime t = base.addMicroseconds(us);
    return rng() % 2 ? t : t.toUtc();
  };
  // Ids wrap at 150, so about 50 adds replace existing memos and move them between days.
  for (int i = 0; i < 200; ++i) BoxwellService::addMemo(memo(QString("m%1").arg(i % 150), randomTime(), randomTime()));
  for (int i = 0; i < 30; ++i) BoxwellService::deleteMemo(QString("m%1").arg(rng() % 150));
  // Changes made outside the service: a memo saving itself, a direct put into the box.
  if (MemoPtr m = BoxwellService::getMemoById("m3")) {
    m->date = base.addSeconds(3 * 86400);
    m->save();
  }
  // Both this direct box put and the memo's own save bypass the service, and the day query must
  // still see them.
  boxwell::Boxwell::instance().box<Memo>("memos").put(std::string("direct"), memo("direct", base, base));
  for (int round = 0; round < 2; ++round) {
    for (int d = -1; d <= 5; ++d) {
      for (const DateTime day : {DateTime::local(2025, 3, 28 + d, 12), DateTime::utc(2025, 3, 28 + d, 12)})
        EXPECT_EQ(ids(BoxwellService::getMemosForDate(day)), byScan(day)) << LocalDateTime::format(day).toStdString();
    }
    // In round 0 the restart is followed by more adds and deletes on memos read at start. Round 1
    // then checks the query over the rebuilt index.
    start();  // the same after a restart, and after changes to memos that were read at the start
    if (round == 0) {
      for (int i = 0; i < 20; ++i) BoxwellService::addMemo(memo(QString("m%1").arg(rng() % 150), randomTime(), randomTime()));
      for (int i = 0; i < 10; ++i) BoxwellService::deleteMemo(QString("m%1").arg(rng() % 150));
    }
  }
}

// After a start the index keys its entries by the box keys, sharing a memo's id only where it is
// the key's text: a memo under another key (an int, another text, an id that differs only past
// ASCII) must still leave and come back with writes to that key.
TEST_F(BoxwellServiceTest, DayQueryFollowsKeysThatAreNotTheMemoId) {
  // start() reopens the boxes, so the box must be looked up again each time rather than held
  // across a restart.
  auto box = [] { return &boxwell::Boxwell::instance().box<Memo>("memos"); };  // a new box after start()
  const DateTime day = DateTime::local(2025, 6, 15);
  const std::string smile = "\xf0\x9f\x98\x80";
  box()->put(std::string("k"), memo("x", day, DateTime::local(2025, 6, 15, 8)));
  // An integer key whose memo id is the same digits as text.
  box()->put(7, memo("7", day, DateTime::local(2025, 6, 15, 9)));
  box()->put(smile, memo(QString::fromUtf8(smile), day, DateTime::local(2025, 6, 15, 10)));
  box()->put(std::string("\xef\xbf\xbd"), memo(QString(QChar(0xD800)), day, DateTime::local(2025, 6, 15, 11)));
  BoxwellService::addMemo(memo("plain", day, DateTime::local(2025, 6, 15, 12)));
  start();
  ASSERT_EQ(ids(BoxwellService::getMemosForDate(day)).size(), 5);
  // Removes the four entries the service never wrote, leaving only the one it added.
  box()->deleteAll({std::string("k"), 7, smile, std::string("\xef\xbf\xbd")});
  EXPECT_EQ(ids(BoxwellService::getMemosForDate(day)), QStringList{"plain"});
  // A new memo under the old key "k" must replace x in the index, even though its id is y.
  box()->put(std::string("k"), memo("y", day, DateTime::local(2025, 6, 15, 13)));
  BoxwellService::deleteMemo("plain");
  EXPECT_EQ(ids(BoxwellService::getMemosForDate(day)), QStringList{"y"});
  EXPECT_EQ(ids(BoxwellService::getMemosForDate(day)), byScan(day));
}

TEST_F(BoxwellServiceTest, TombstonesAndTheirCleanUp) {
  BoxwellService::addTombstone("t");
  clock_.set(kNow.addSeconds(5));
  BoxwellService::addTombstone("t");
  // Adding again only refreshes the stamp to the clock, five seconds later, and does not make a
  // second entry.
  EXPECT_EQ(BoxwellService::getAllTombstones().value("t"), LocalDateTime::format(kNow.addSeconds(5)));
  EXPECT_EQ(BoxwellService::getAllTombstones().size(), 1);

  auto& box = boxwell::Boxwell::instance().box<std::string>("syncTombstones");
  const auto daysAgo = [](int days) { return LocalDateTime::format(kNow.addSeconds(-int64_t{days} * 86400)).toStdString(); };
  box.put(std::string("d29"), daysAgo(29));
  box.put(std::string("d31"), daysAgo(31));
  // This entry is exactly 30 days minus 1 ms old and is kept. The next one is 30 days plus 1 ms
  // old and is dropped, which pins the cutoff at 30 days.
  box.put(std::string("d30minus1ms"), LocalDateTime::format(kNow.addSeconds(-30LL * 86400).addMicroseconds(1000)).toStdString());
  box.put(std::string("d30plus1ms"), LocalDateTime::format(kNow.addSeconds(-30LL * 86400).addMicroseconds(-1000)).toStdString());
  box.put(std::string("utcOld"), "2025-01-01T00:00:00.000Z");
  box.put(std::string("junk"), "not a date");
  // A null value, like the current "t", survives the cleanup. Unparsable text and dates past the
  // cutoff, UTC ones included, are removed.
  box.putValue(std::string("null"), boxwell::Value());
  clock_.set(kNow);
  BoxwellService::cleanupOldTombstones();
  const QStringList kept = BoxwellService::getAllTombstones().keys();
  EXPECT_EQ(kept, (QStringList{"d29", "d30minus1ms", "null", "t"}));
  start();
  EXPECT_EQ(BoxwellService::getAllTombstones().keys(), kept);
  EXPECT_TRUE(BoxwellService::isTombstoned("d29"));
  EXPECT_FALSE(BoxwellService::isTombstoned("junk"));
}

TEST_F(BoxwellServiceTest, CalendarTombstones) {
  BoxwellService::addCalendarTombstone("ev1");
  BoxwellService::addCalendarTombstone("ev2");
  start();
  EXPECT_EQ(BoxwellService::getCalendarTombstones(), (QSet<QString>{"ev1", "ev2"}));
  // The stored value is the formatted local time of the add.
  EXPECT_EQ(*boxwell::Boxwell::instance().box<std::string>("calendarTombstones").get(std::string("ev1")),
            LocalDateTime::format(kNow).toStdString());
}

TEST_F(BoxwellServiceTest, PeerList) {
  EXPECT_TRUE(BoxwellService::getPeerDevices().isEmpty());
  BoxwellService::addPeerDevice(PeerDevice("a", "A", "100.64.0.1"));
  BoxwellService::addPeerDevice(PeerDevice("b", "B", "100.64.0.2"));
  // Same deviceId: the entry is replaced and moved to the end, which is why b comes first in the
  // JSON below.
  BoxwellService::addPeerDevice(PeerDevice("a", "A2", "100.64.0.9"));  // moves to the end
  BoxwellService::updatePeerDeviceLastSync("b", "2025-06-15T12:00:00.000");
  // An unknown id leaves every entry as it was, while lastSyncTime appears only on the peer that
  // was stamped.
  BoxwellService::updatePeerDeviceLastSync("zz", "2025-06-15T12:00:00.000");  // rewrites unchanged
  EXPECT_EQ(settings().get("syncPeerDevices").asString(),
            R"([{"deviceId":"b","deviceName":"B","tailscaleIp":"100.64.0.2","lastSyncTime":"2025-06-15T12:00:00.000"},)"
            R"({"deviceId":"a","deviceName":"A2","tailscaleIp":"100.64.0.9"}])");
  BoxwellService::removePeerDevice("b");
  start();
  const QList<PeerDevice> peers = BoxwellService::getPeerDevices();
  ASSERT_EQ(peers.size(), 1);
  EXPECT_EQ(peers[0], PeerDevice("a", "A2", "100.64.0.9"));

  // An empty string reads as no peers.
  settings().put("syncPeerDevices", "");
  EXPECT_TRUE(BoxwellService::getPeerDevices().isEmpty());
  // Text that is not JSON, an object, an array of non-objects and an entry with no IP each throw
  // invalid_argument instead of being skipped.
  for (const char* bad : {"{", R"({"deviceId":"a"})", "[1]", R"([{"deviceId":"a","deviceName":"A"}])"}) {
    settings().put("syncPeerDevices", bad);
    EXPECT_THROW(BoxwellService::getPeerDevices(), std::invalid_argument) << bad;
  }
}

TEST_F(BoxwellServiceTest, MigratePeerIp) {
  BoxwellService::migratePeerIp();  // nothing stored: nothing changes
  EXPECT_TRUE(BoxwellService::getPeerDevices().isEmpty());
  // An empty IP is left in place and not migrated.
  settings().put("syncPeerIp", "");
  BoxwellService::migratePeerIp();
  EXPECT_TRUE(settings().containsKey("syncPeerIp"));  // empty: left alone

  settings().put("syncPeerIp", "100.64.0.7");
  BoxwellService::migratePeerIp();
  EXPECT_FALSE(settings().containsKey("syncPeerIp"));
  ASSERT_EQ(BoxwellService::getPeerDevices().size(), 1);
  // The id is "legacy_" plus the IP with dots turned into underscores, and the name wraps the IP.
  EXPECT_EQ(BoxwellService::getPeerDevices()[0], PeerDevice("legacy_100_64_0_7", "Device (100.64.0.7)", "100.64.0.7"));

  settings().put("syncPeerIp", "100.64.0.8");
  // With a peer already present, nothing is migrated and only the old key is removed.
  BoxwellService::migratePeerIp();  // peers present: only the key goes
  EXPECT_FALSE(settings().containsKey("syncPeerIp"));
  EXPECT_EQ(BoxwellService::getPeerDevices().size(), 1);
}

TEST_F(BoxwellServiceTest, DeviceIdentityIsMadeOnceAndKept) {
  const QString id = BoxwellService::getDeviceId();
  // Lower-case version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
  static const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(v4.match(id).hasMatch()) << id.toStdString();
  EXPECT_EQ(BoxwellService::getDeviceId(), id);
  EXPECT_EQ(BoxwellService::getDeviceName(), "Tavio Device");
  start();
  EXPECT_EQ(BoxwellService::getDeviceId(), id);
  // The default name was written into settings, not just returned, so it survives the restart.
  EXPECT_EQ(settings().get("deviceName").asString(), "Tavio Device");
}

TEST_F(BoxwellServiceTest, SettingsDefaultsNullsAndKinds) {
  EXPECT_EQ(BoxwellService::getThemeMode(), "system");
  EXPECT_FALSE(BoxwellService::getTailscaleEnabled());
  EXPECT_TRUE(BoxwellService::getShowCalendarEvents());
  EXPECT_EQ(BoxwellService::getDownloadNamingRule(), "date");
  EXPECT_EQ(BoxwellService::getDownloadCustomPrefix(), "Tavio");
  EXPECT_FALSE(BoxwellService::getLocale().has_value());
  EXPECT_FALSE(BoxwellService::getLastUpdateCheck().has_value());
  const struct { const char* category; bool on; } defaults[] = {
      {"nationalId", true}, {"cardNumber", true}, {"bankAccount", true}, {"phone", false}, {"email", false}, {"other", false}};
  for (const auto& d : defaults) EXPECT_EQ(BoxwellService::getSensitiveDetection(d.category), d.on) << d.category;

  BoxwellService::setSensitiveDetection("cardNumber", false);
  BoxwellService::setThemeMode("dark");
  BoxwellService::setTailscaleEnabled(true);
  BoxwellService::setLocale("ko");
  BoxwellService::setPasswordHash("hash");
  // 1'700'000'000'123'999 µs is stored as 1'700'000'000'123 ms. The last 999 µs are dropped, and
  // the value reads back as local time.
  BoxwellService::setLastUpdateCheck(DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'123'999, true));
  start();
  EXPECT_FALSE(BoxwellService::getSensitiveDetection("cardNumber"));
  EXPECT_EQ(BoxwellService::getThemeMode(), "dark");
  EXPECT_TRUE(BoxwellService::getTailscaleEnabled());
  EXPECT_EQ(BoxwellService::getLocale(), std::optional<QString>("ko"));
  EXPECT_EQ(BoxwellService::getPasswordHash(), std::optional<QString>("hash"));
  EXPECT_EQ(settings().get("lastUpdateCheck"), boxwell::Value(int64_t{1'700'000'000'123}));
  EXPECT_EQ(*BoxwellService::getLastUpdateCheck(), DateTime::fromMillisecondsSinceEpoch(1'700'000'000'123, false));

  BoxwellService::setLocale(std::nullopt);
  EXPECT_FALSE(settings().containsKey("locale"));
  // For locale, a stored null and an absent key both read as no value.
  settings().putValue("locale", boxwell::Value());       // a stored null reads as null
  EXPECT_FALSE(BoxwellService::getLocale().has_value());
  // For themeMode, a stored null gives a null string, not the "system" default. A value of the
  // wrong kind throws runtime_error.
  settings().putValue("themeMode", boxwell::Value());    // not as the default
  EXPECT_TRUE(BoxwellService::getThemeMode().isNull());
  settings().put("themeMode", int64_t{3});
  EXPECT_THROW(BoxwellService::getThemeMode(), std::runtime_error);
  settings().put("tailscaleEnabled", "yes");
  EXPECT_THROW(BoxwellService::getTailscaleEnabled(), std::runtime_error);
  BoxwellService::setPreferredGoogleAccountId(std::nullopt);
  EXPECT_FALSE(settings().containsKey("preferredGoogleAccountId"));
}

// --- Secrets ---

TEST_F(BoxwellServiceTest, SecretsInSettingsMoveToTheSecureStoreAndLeaveTheFile) {
  // Secrets found in settings at start are copied into the secure store. They are then removed
  // from the box, and the file is compacted.
  settings().put("windowsGoogleRefreshToken", "refresh-SECRET-1");
  settings().put("tailscaleAuthKey", "tskey-SECRET-2");
  start();
  EXPECT_EQ(BoxwellService::getWindowsGoogleRefreshToken(), std::optional<QString>("refresh-SECRET-1"));
  EXPECT_EQ(BoxwellService::getTailscaleAuthKey(), std::optional<QString>("tskey-SECRET-2"));
  EXPECT_EQ(secure_->value("windowsGoogleRefreshToken"), std::optional<QString>("refresh-SECRET-1"));
  EXPECT_EQ(secure_->value("tailscaleAuthKey"), std::optional<QString>("tskey-SECRET-2"));
  EXPECT_FALSE(settings().containsKey("windowsGoogleRefreshToken"));
  EXPECT_FALSE(settings().containsKey("tailscaleAuthKey"));
  // The box file was compacted: no frame of it holds the secrets any more.
  const QByteArray file = fileBytes("settings.boxwell");
  EXPECT_FALSE(file.contains("SECRET")) << file.toHex().toStdString();
}

// When the secure write fails, the settings copy stays and still answers the getter. The next
// start tries the move again.
TEST_F(BoxwellServiceTest, AFailedMoveKeepsTheSettingsValueAndRetriesAtTheNextStart) {
  settings().put("windowsGoogleRefreshToken", "old-token");
  secure_->setFailWrites(true);
  start();
  EXPECT_EQ(BoxwellService::getWindowsGoogleRefreshToken(), std::optional<QString>("old-token"));
  EXPECT_TRUE(settings().containsKey("windowsGoogleRefreshToken"));
  EXPECT_FALSE(secure_->value("windowsGoogleRefreshToken").has_value());

  secure_->setFailWrites(false);
  start();
  EXPECT_EQ(secure_->value("windowsGoogleRefreshToken"), std::optional<QString>("old-token"));
  EXPECT_FALSE(settings().containsKey("windowsGoogleRefreshToken"));
}

// The setter must also remove the stale settings entry. Otherwise the next start's move would
// replace new-key with old-key.
TEST_F(BoxwellServiceTest, ASetterAfterAFailedMoveIsNotOverwrittenByTheOldValue) {
  settings().put("tailscaleAuthKey", "old-key");
  secure_->setFailWrites(true);
  start();  // the move fails; "old-key" stays in settings
  secure_->setFailWrites(false);
  QFuture<void> f = BoxwellService::setTailscaleAuthKey(QString("new-key"));
  ASSERT_TRUE(f.isFinished());
  EXPECT_NO_THROW(f.waitForFinished());
  EXPECT_FALSE(settings().containsKey("tailscaleAuthKey"));
  start();
  EXPECT_EQ(BoxwellService::getTailscaleAuthKey(), std::optional<QString>("new-key"));
  EXPECT_EQ(secure_->value("tailscaleAuthKey"), std::optional<QString>("new-key"));
}

TEST_F(BoxwellServiceTest, SecretSettersReachTheSecureStoreOrFailWithoutChange) {
  BoxwellService::setWindowsGoogleRefreshToken(QString("t1")).waitForFinished();
  EXPECT_EQ(BoxwellService::getWindowsGoogleRefreshToken(), std::optional<QString>("t1"));
  EXPECT_FALSE(settings().containsKey("windowsGoogleRefreshToken"));

  secure_->setFailWrites(true);
  QFuture<void> failed = BoxwellService::setWindowsGoogleRefreshToken(QString("t2"));
  ASSERT_TRUE(failed.isFinished());
  // The future completes at once carrying SecureStoreError, and the earlier value t1 stays
  // readable.
  EXPECT_THROW(failed.waitForFinished(), SecureStoreError);
  EXPECT_EQ(BoxwellService::getWindowsGoogleRefreshToken(), std::optional<QString>("t1"));

  // Clearing with nullopt needs a secure remove, and a failed remove keeps t1 as well.
  secure_->setFailRemoves(true);
  EXPECT_THROW(BoxwellService::setWindowsGoogleRefreshToken(std::nullopt).waitForFinished(), SecureStoreError);
  EXPECT_EQ(BoxwellService::getWindowsGoogleRefreshToken(), std::optional<QString>("t1"));
  secure_->setFailRemoves(false);
  BoxwellService::setWindowsGoogleRefreshToken(std::nullopt).waitForFinished();
  EXPECT_FALSE(BoxwellService::getWindowsGoogleRefreshToken().has_value());
  EXPECT_FALSE(secure_->value("windowsGoogleRefreshToken").has_value());
}

// A failed read at start leaves the secret absent instead of throwing. A later start with working
// reads loads it.
TEST_F(BoxwellServiceTest, AFailedSecureReadLeavesTheCopyAbsent) {
  secure_->setValue("tailscaleAuthKey", "k");
  secure_->setFailReads(true);
  start();
  EXPECT_FALSE(BoxwellService::getTailscaleAuthKey().has_value());
  secure_->setFailReads(false);
  start();
  EXPECT_EQ(BoxwellService::getTailscaleAuthKey(), std::optional<QString>("k"));
}

}  // namespace
