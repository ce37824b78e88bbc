// test-main: core
#include "core/base/clock.h"
#include "core/security/security_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include "core/base/crypto.h"
#include "core/base/local_date_time.h"

namespace {

// --- helpers ------------------------------------------------------------------------------------

template <typename T>
void waitFor(const QFuture<T>& f) {
  // Events are processed in 5 ms slices so that continuations queued on this thread can run. The
  // wait gives up after 30 seconds, and the assertion below then reports the hang.
  QDeadlineTimer deadline(30000);
  while (!f.isFinished() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::yieldCurrentThread();
  }
  ASSERT_TRUE(f.isFinished()) << "operation did not finish";
}

// QFuture::result rethrows an exception stored in the future, so a failed operation surfaces here
// as that exception.
template <typename T>
T await(QFuture<T> f) {
  waitFor(f);
  return f.result();
}

// A void future has no result to fetch; waitForFinished rethrows its stored exception and does not
// block, because waitFor has already seen it finish.
void await(QFuture<void> f) {
  waitFor(f);
  f.waitForFinished();  // rethrows a failure
}

// Returns a future that is already finished and holds a std::runtime_error; the fakes use it for
// failing platform calls.
template <typename T>
QFuture<T> failedFuture(const char* what) {
  QPromise<T> p;
  p.start();
  p.setException(std::make_exception_ptr(std::runtime_error(what)));
  p.finish();
  return p.future();
}

// A type of its own, so the secret methods catch only simulated write failures and turn them into
// failed futures. The settings and memo writes let it propagate as a thrown exception.
struct WriteFailure : std::runtime_error {
  WriteFailure() : std::runtime_error("write failed") {}
};

// Settings, memos and secrets in memory. Every write (settings, memos, secret writes and
// removals) is counted; the write numbered `failAt` fails, and with `dieAt` every write from that
// one on fails, as if the process had stopped there.
class FakeStorage : public SecurityStorage {
 public:
  QMap<QString, QString> settings;
  QMap<QString, MemoPtr> memos;
  QMap<QString, QString> secrets;
  // 0 turns off the one-time failure; dieAt works the same way.
  int failAt = 0;
  int dieAt = 0;
  bool failSecretReads = false;
  bool failSecretWrites = false;
  int writes = 0;
  int memoWriteDelayMs = 0;  // a slow disk
  // updateMemo stamps this time into each memo it writes, so a test can tell which memos were
  // rewritten.
  DateTime now = DateTime::local(2025, 6, 1, 12);

  // The counter goes up before the check, so a failing write is counted too. With failAt = 3 only
  // the third write fails; with dieAt = 3 the third and every later write fails.
  void write() {
    ++writes;
    if ((failAt && writes == failAt) || (dieAt && writes >= dieAt)) throw WriteFailure();
  }

  std::optional<QString> setting(const QString& key) override {
    return settings.contains(key) ? std::optional<QString>(settings.value(key)) : std::nullopt;
  }
  void setSetting(const QString& key, const std::optional<QString>& value) override {
    write();
    if (value) {
      settings.insert(key, *value);
    } else {
      settings.remove(key);
    }
  }
  // A QMap returns its values in key order, so memos come back sorted by id.
  QList<MemoPtr> allMemos() override { return memos.values(); }
  MemoPtr memo(const QString& id) override { return memos.value(id); }
  // The write is counted and may throw before the memo is touched, so a failed write leaves the
  // stored memo as it was.
  void updateMemo(const MemoPtr& memo) override {
    write();
    if (memoWriteDelayMs) QThread::msleep(memoWriteDelayMs);
    memo->updatedAt = now;
    memos.insert(memo->id, memo);
  }
  // Unlike updateMemo, this does not restamp updatedAt.
  void restoreMemo(const MemoPtr& memo) override {
    write();
    memos.insert(memo->id, memo);
  }
  QFuture<std::optional<QString>> readSecret(const QString& key) override {
    if (failSecretReads) return failedFuture<std::optional<QString>>("read failed");
    return QtFuture::makeReadyFuture(secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt);
  }
  // The counting write comes before the failSecretWrites check, so a secret write refused by that
  // flag still counts.
  QFuture<void> writeSecret(const QString& key, const QString& value) override {
    try {
      write();
    } catch (const WriteFailure&) {
      return failedFuture<void>("secret write failed");
    }
    if (failSecretWrites) return failedFuture<void>("secret write failed");
    secrets.insert(key, value);
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> removeSecret(const QString& key) override {
    try {
      write();
    } catch (const WriteFailure&) {
      return failedFuture<void>("secret remove failed");
    }
    if (failSecretWrites) return failedFuture<void>("secret remove failed");
    secrets.remove(key);
    return QtFuture::makeReadyFuture();
  }
};

// Successive bytes 0, 1, 2, ... (mod 256) from the start of each test.
struct CountingRandom {
  // Shared, so every copy of this functor the service keeps draws from one counter. configure
  // installs a new instance, which starts again at 0.
  std::shared_ptr<int> next = std::make_shared<int>(0);
  QByteArray operator()(int n) const {
    QByteArray out(n, Qt::Uninitialized);
    // Masking with 0xFF wraps the sequence back to 0 after 255.
    for (int i = 0; i < n; ++i) out[i] = static_cast<char>((*next)++ & 0xFF);
    return out;
  }
};

// All timestamps are set to 2025-03-01 09:00 local, so a later updatedAt equal to FakeStorage::now
// shows that the memo was written again.
MemoPtr memoWith(const QString& id, QStringList segments) {
  const DateTime t = DateTime::local(2025, 3, 1, 9);
  Memo::Extra extra;
  extra.updatedAt = t;
  extra.encryptedSegments = std::move(segments);
  return Memo::create(id, "text", t, t, t, std::move(extra));
}

class SecurityServiceTest : public ::testing::Test {
 protected:
  // configure sets the clock back to this same instant, so every run stamps the same change time.
  Clock::ScopedFake clock{DateTime::utc(2025, 3, 5, 5, 7, 9, 120)};

  void SetUp() override {
    store = std::make_shared<FakeStorage>();
    configure();
  }
  // The service state is static, so it is reset and its storage detached here to keep one test
  // from affecting the next.
  void TearDown() override {
    SecurityService::resetForTest();
    SecurityService::setStorage(nullptr);
  }

  // A new run of the process on the same stores.
  void configure() {
    SecurityService::resetForTest();
    SecurityService::setStorage(store);
    SecurityService::setIterationsForTest(1);
    SecurityService::setRandomSourceForTest(CountingRandom{});
    clock.set(DateTime::utc(2025, 3, 5, 5, 7, 9, 120));
  }
  // configure followed by init stands for a new process reading the same stores.
  void restart() {
    configure();
    await(SecurityService::init());
  }

  std::shared_ptr<FakeStorage> store;
};

// --- cipher form ----------------------------------------------------------------------------------

TEST_F(SecurityServiceTest, SetupStoresExactDataAndGoldenCipherForm) {
  await(SecurityService::init());
  // With nothing stored, init leaves the service in the virgin state.
  EXPECT_EQ(SecurityService::state(), SecurityState::virgin);
  await(SecurityService::setupPassword("pw"));
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
  EXPECT_TRUE(SecurityService::isUnlocked());
  // These exact stored strings depend on one iteration, the counting random source and the fake
  // clock; changing any of them changes the values.
  EXPECT_EQ(store->settings.value("pbkdf2Salt"), "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");
  EXPECT_EQ(store->settings.value("passwordHash"), "DXEfg+RA6ZVxFjnIT2tTFZUaTIatlCIcpI4ZhSuEDom=");
  EXPECT_EQ(store->settings.value("passwordChangedAt"), "2025-03-05T05:07:09.120Z");
  EXPECT_EQ(store->secrets.value("tavio_aes_key"), "QrwT+aLxTlhNnEiBbizPQ7chSpAHHzG9W8wWHxyiKWW=");

  const QString sealed = SecurityService::encryptText(QString::fromUtf8("h\xC3\xA9llo"));
  // The cipher form is the base64 IV, a colon, then the base64 ciphertext with its tag.
  EXPECT_EQ(sealed, "ICEiIyQlJicoKSor:x93pJMkFe073rCkIVfmxGT0Vi20BqQ==");
  EXPECT_EQ(SecurityService::decryptText(sealed), QString::fromUtf8("h\xC3\xA9llo"));

  const QString empty = SecurityService::encryptText("");
  // A 12-byte IV gives 16 base64 characters. Empty plaintext leaves only the 16-byte GCM tag,
  // which gives 24 characters, so 16 + 1 + 24 = 41.
  EXPECT_EQ(empty.indexOf(':'), 16);
  EXPECT_EQ(empty.size(), 16 + 1 + 24);
  EXPECT_EQ(SecurityService::decryptText(empty), "");
  // A fresh IV is drawn for every encryption, so equal plaintexts seal differently.
  EXPECT_NE(SecurityService::encryptText("same"), SecurityService::encryptText("same"));
}

TEST_F(SecurityServiceTest, DecryptErrorTable) {
  // Before any key is loaded, encryption throws.
  EXPECT_THROW(SecurityService::encryptText("x"), SecurityError);
  try {
    // The text is well-formed, yet the kind is noKey: the missing key is reported before anything
    // else.
    SecurityService::decryptText("AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAA==");
    FAIL();
  } catch (const SecurityError& e) {
    EXPECT_EQ(e.kind(), SecurityError::Kind::noKey);
  }

  await(SecurityService::setupPassword("pw"));
  const QString good = SecurityService::encryptText("secret");
  const SecureBytes key = SecureBytes::fromByteArray(*Crypto::decodeBase64(store->secrets.value("tavio_aes_key")));
  const QByteArray iv(12, '\x01');
  // The text is validly sealed, but under a different 32-byte key, so only authentication can
  // reject it.
  const QString foreign = QString::fromLatin1(iv.toBase64()) + ":" +
                          QString::fromLatin1(Crypto::aesGcmEncrypt(SecureBytes(32), iv, "x").toBase64());
  QString damaged = good;
  // Index 20 lies past the 16-character IV and the colon, so the base64 stays valid while the
  // ciphertext changes.
  damaged[20] = damaged[20] == 'A' ? 'B' : 'A';

  struct Case {
    const char* name;
    QString text;
    SecurityError::Kind kind;
  };
  // A 12-character IV decodes to 9 bytes and a 20-character one to 15; only 12 bytes is accepted.
  // Twenty sealed characters give 15 bytes, fewer than the tag. The good text seals 22 bytes, so
  // its base64 ends in "==", and cutting two characters removes that padding.
  const Case cases[] = {
      {"no colon", "abc", SecurityError::Kind::format},
      {"two colons", good + ":", SecurityError::Kind::format},
      {"empty", "", SecurityError::Kind::format},
      {"bad base64 iv", "!!!!AAAAAAAAAAAA:" + good.mid(17), SecurityError::Kind::format},
      {"iv of 9 bytes", "AAAAAAAAAAAA:" + good.mid(17), SecurityError::Kind::format},
      {"iv of 15 bytes", "AAAAAAAAAAAAAAAAAAAA:" + good.mid(17), SecurityError::Kind::format},
      {"sealed shorter than the tag", good.left(17) + "AAAAAAAAAAAAAAAAAAAA", SecurityError::Kind::format},
      {"unpadded base64", good.left(good.size() - 2), SecurityError::Kind::format},
      {"other key", foreign, SecurityError::Kind::authentication},
      {"damaged", damaged, SecurityError::Kind::authentication},
  };
  for (const Case& c : cases) {
    try {
      SecurityService::decryptText(c.text);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const SecurityError& e) {
      EXPECT_EQ(e.kind(), c.kind) << c.name;
      // Every format failure carries the same message text.
      if (c.kind == SecurityError::Kind::format) {
        EXPECT_STREQ(e.what(), "Invalid encrypted format") << c.name;
      }
    }
  }

  // Malformed UTF-8 in a plaintext that verified becomes U+FFFD.
  const QByteArray bad("a\xFF" "b");
  // Sealed directly with the real key, so the tag verifies and only the UTF-8 decoding meets the
  // bad byte.
  const QString raw = QString::fromLatin1(iv.toBase64()) + ":" +
                      QString::fromLatin1(Crypto::aesGcmEncrypt(key, iv, bad).toBase64());
  EXPECT_EQ(SecurityService::decryptText(raw), QString::fromUtf16(u"a\uFFFDb"));
}

// --- init -----------------------------------------------------------------------------------------

TEST_F(SecurityServiceTest, InitStateTable) {
  await(SecurityService::setupPassword("pw"));
  const QString salt = store->settings.value("pbkdf2Salt");
  const QString hash = store->settings.value("passwordHash");
  const QString key = store->secrets.value("tavio_aes_key");
  // Valid base64 of the wrong length, one byte short of a key.
  const QString shortKey = QString::fromLatin1(QByteArray(31, 'k').toBase64());
  // Right length, but not the key derived from the stored password, so init must detect the
  // mismatch and not just the format.
  const QString otherKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());

  struct Case {
    const char* name;
    std::optional<QString> salt, hash, key;
    bool failRead;
    SecurityState expected;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, false, SecurityState::virgin},
      {"salt without verifier", salt, std::nullopt, key, false, SecurityState::virgin},
      {"verifier without salt", std::nullopt, hash, key, false, SecurityState::virgin},
      {"stored key fits", salt, hash, key, false, SecurityState::ready},
      {"key missing", salt, hash, std::nullopt, false, SecurityState::recovery},
      {"key read fails", salt, hash, key, true, SecurityState::recovery},
      {"key not base64", salt, hash, QString("not base64!"), false, SecurityState::recovery},
      {"key of 31 bytes", salt, hash, shortKey, false, SecurityState::recovery},
      {"key of an earlier password", salt, hash, otherKey, false, SecurityState::recovery},
  };
  for (const Case& c : cases) {
    // Each case gets fresh stores and a new run, so no state from the previous case carries over.
    store = std::make_shared<FakeStorage>();
    if (c.salt) store->settings.insert("pbkdf2Salt", *c.salt);
    if (c.hash) store->settings.insert("passwordHash", *c.hash);
    if (c.key) store->secrets.insert("tavio_aes_key", *c.key);
    store->failSecretReads = c.failRead;
    restart();
    EXPECT_EQ(SecurityService::state(), c.expected) << c.name;
    EXPECT_EQ(SecurityService::isUnlocked(), c.expected == SecurityState::ready) << c.name;
    // Working out the state only reads; init never writes in any of these cases.
    EXPECT_EQ(store->writes, 0) << c.name;
  }
}

// --- verify, recover ----------------------------------------------------------------------------

TEST_F(SecurityServiceTest, VerifyAndRecover) {
  // With nothing set up, both calls return false rather than failing.
  EXPECT_FALSE(await(SecurityService::verifyPassword("pw")));
  EXPECT_FALSE(await(SecurityService::recoverWithPassword("pw")));
  const QString composed = QString::fromUtf16(u"caf\u00E9");
  await(SecurityService::setupPassword(composed));
  EXPECT_TRUE(await(SecurityService::verifyPassword(composed)));
  // Blanks and Unicode normalisation make a different password.
  EXPECT_FALSE(await(SecurityService::verifyPassword(composed + " ")));
  // The decomposed spelling differs in code points from the composed one, and no normalisation is
  // applied, so it does not match.
  EXPECT_FALSE(await(SecurityService::verifyPassword(QString::fromUtf16(u"cafe\u0301"))));

  // Losing the stored key while the salt and verifier remain puts the next run into recovery.
  store->secrets.clear();
  restart();
  ASSERT_EQ(SecurityService::state(), SecurityState::recovery);
  const int writes = store->writes;
  EXPECT_FALSE(await(SecurityService::recoverWithPassword("wrong")));
  EXPECT_EQ(SecurityService::state(), SecurityState::recovery);
  // A wrong password in recovery changes nothing in storage.
  EXPECT_EQ(store->writes, writes);

  // A key that cannot be stored still unlocks this run; the next start asks again.
  store->failSecretWrites = true;
  // Recovery still succeeds for this run; the key lives only in memory because the secret store
  // refused it.
  EXPECT_TRUE(await(SecurityService::recoverWithPassword(composed)));
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
  restart();
  EXPECT_EQ(SecurityService::state(), SecurityState::recovery);
  store->failSecretWrites = false;
  EXPECT_TRUE(await(SecurityService::recoverWithPassword(composed)));
  restart();
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
}

// With the real iteration count, the stored key must equal the PBKDF2-HMAC-SHA256 output of the
// password and stored salt, computed independently here. 13 is the byte length of "correct horse".
TEST_F(SecurityServiceTest, RealIterationCountDerivesTheSameKeyAsOpenSsl) {
  SecurityService::setIterationsForTest(SecurityService::kIterations);
  await(SecurityService::setupPassword("correct horse"));
  const QByteArray salt = *Crypto::decodeBase64(store->settings.value("pbkdf2Salt"));
  const SecureBytes expected =
      Crypto::pbkdf2HmacSha256(SecureBytes("correct horse", 13), salt, SecurityService::kIterations);
  EXPECT_EQ(store->secrets.value("tavio_aes_key"), QString::fromLatin1(expected.toBase64()));
}

// --- change ---------------------------------------------------------------------------------------

class ChangePasswordTest : public SecurityServiceTest {
 protected:
  // Three memos with segments (one also with an entry that is not in the cipher form), one without.
  void seed() {
    // Segments are sealed under the key of "old", and the writes counter is cleared at the end so
    // each test counts only what the change itself writes.
    await(SecurityService::setupPassword("old"));
    store->memos.insert("a", memoWith("a", {SecurityService::encryptText("alpha"), SecurityService::encryptText("beta")}));
    store->memos.insert("b", memoWith("b", {"legacy-without-colon", SecurityService::encryptText("gamma")}));
    store->memos.insert("c", memoWith("c", {SecurityService::encryptText("delta")}));
    store->memos.insert("d", memoWith("d", {}));
    store->writes = 0;
  }

  // Every segment of every memo opens with the loaded key to its original text.
  void expectAllSegmentsOpen(const std::string& where) {
    ASSERT_TRUE(SecurityService::isUnlocked()) << where;
    EXPECT_EQ(SecurityService::decryptText(store->memos["a"]->encryptedSegments[0]), "alpha") << where;
    EXPECT_EQ(SecurityService::decryptText(store->memos["a"]->encryptedSegments[1]), "beta") << where;
    // The entry without a colon is not in the cipher form; it must pass through the change
    // unchanged.
    EXPECT_EQ(store->memos["b"]->encryptedSegments[0], "legacy-without-colon") << where;
    EXPECT_EQ(SecurityService::decryptText(store->memos["b"]->encryptedSegments[1]), "gamma") << where;
    EXPECT_EQ(SecurityService::decryptText(store->memos["c"]->encryptedSegments[0]), "delta") << where;
  }
};

TEST_F(ChangePasswordTest, ReencryptsEverySegment) {
  seed();
  const QString oldSalt = store->settings.value("pbkdf2Salt");
  const QStringList before = store->memos["a"]->encryptedSegments;
  // The extra 500 microseconds show up as six fraction digits in the stored change time.
  clock.set(DateTime::utc(2025, 4, 1, 0, 0, 0, 0, 500));
  EXPECT_TRUE(await(SecurityService::changePassword("old", "new")));
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
  EXPECT_NE(store->settings.value("pbkdf2Salt"), oldSalt);
  EXPECT_EQ(store->settings.value("passwordChangedAt"), "2025-04-01T00:00:00.000500Z");
  EXPECT_NE(store->memos["a"]->encryptedSegments, before);
  expectAllSegmentsOpen("after change");
  // Every memo with segments is written again (updatedAt now); the one without is left alone.
  EXPECT_EQ(store->memos["b"]->updatedAt, store->now);
  EXPECT_EQ(store->memos["d"]->updatedAt, DateTime::local(2025, 3, 1, 9));
  // The change record is removed once the change is complete.
  EXPECT_FALSE(store->secrets.contains(SecurityService::kChangeEntry));
  EXPECT_TRUE(await(SecurityService::verifyPassword("new")));
  EXPECT_FALSE(await(SecurityService::verifyPassword("old")));
  // After a restart the stored key must still open everything, showing the new key was stored and
  // not just held in memory.
  restart();
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
  expectAllSegmentsOpen("after restart");
}

TEST_F(ChangePasswordTest, RefusalsChangeNothing) {
  seed();
  const auto settingsBefore = store->settings;
  const auto secretsBefore = store->secrets;
  // A wrong old password ends the change with false before any write.
  EXPECT_FALSE(await(SecurityService::changePassword("wrong", "new")));
  EXPECT_EQ(store->writes, 0);

  // A two-part entry that no key opens ends the change with an error before any write.
  store->memos.insert("e", memoWith("e", {"AAAAAAAAAAAAAAAA:AAAAAAAAAAAAAAAAAAAAAA=="}));
  EXPECT_THROW(await(SecurityService::changePassword("old", "new")), SecurityError);
  EXPECT_EQ(store->writes, 0);
  // The unopenable memo is removed so the next refusal is caused by the secret store alone.
  store->memos.remove("e");

  // Without a secure store to hold the change, it is refused.
  store->failSecretWrites = true;
  try {
    await(SecurityService::changePassword("old", "new"));
    FAIL() << "no error";
  } catch (const SecurityError& e) {
    EXPECT_EQ(e.kind(), SecurityError::Kind::storage);
  }
  EXPECT_EQ(store->settings, settingsBefore);
  EXPECT_EQ(store->secrets, secretsBefore);
  expectAllSegmentsOpen("after refusals");
}

TEST_F(ChangePasswordTest, WithoutSecuredMemosOnlyPasswordDataIsWritten) {
  await(SecurityService::setupPassword("old"));
  store->memos.insert("d", memoWith("d", {}));
  store->writes = 0;
  clock.set(DateTime::utc(2025, 4, 1));
  EXPECT_TRUE(await(SecurityService::changePassword("old", "new")));
  // Change record, salt, verifier, change time, key, record removed.
  EXPECT_EQ(store->writes, 6);
  EXPECT_EQ(store->memos["d"]->updatedAt, DateTime::local(2025, 3, 1, 9));
}

// A write fails at every point of the change, once (the run goes on) or for good (the process
// stops there); after a restart every secured segment opens with the key that is loaded, and
// the stored password data is either the old or the new password.
TEST_F(ChangePasswordTest, NoPointOfFailureLosesASegment) {
  seed();
  // A complete change is run once to count its writes, so the loop can fail each of them in turn.
  EXPECT_TRUE(await(SecurityService::changePassword("old", "new")));
  const int total = store->writes;
  ASSERT_GT(total, 5);

  for (const bool dies : {false, true}) {
    for (int k = 1; k <= total; ++k) {
      const std::string where = std::string(dies ? "stopped" : "failed") + " at write " + std::to_string(k);
      store = std::make_shared<FakeStorage>();
      configure();
      seed();
      (dies ? store->dieAt : store->failAt) = k;
      QFuture<bool> change = SecurityService::changePassword("old", "new");
      waitFor(change);
      bool changed = false;
      // A failed change may throw or return false; either outcome is allowed, so the exception is
      // swallowed.
      try {
        changed = change.result();
      } catch (const std::exception&) {
      }
      if (!dies) {
        // The run goes on: what is loaded now opens everything.
        expectAllSegmentsOpen(where + ", same run");
      }
      // Failures are turned off so the restart runs with working storage, as a recovered process
      // would.
      store->failAt = 0;
      store->dieAt = 0;
      restart();
      // In recovery no key is loaded; one of the two passwords must recover it.
      if (SecurityService::state() == SecurityState::recovery) {
        const bool asNew = await(SecurityService::recoverWithPassword("new"));
        const bool asOld = !asNew && await(SecurityService::recoverWithPassword("old"));
        EXPECT_TRUE(asNew || asOld) << where;
      }
      ASSERT_EQ(SecurityService::state(), SecurityState::ready) << where;
      expectAllSegmentsOpen(where + ", after restart");
      const bool newFits = await(SecurityService::verifyPassword("new"));
      const bool oldFits = await(SecurityService::verifyPassword("old"));
      // The stored verifier fits exactly one of the two passwords, never both and never neither.
      EXPECT_NE(newFits, oldFits) << where;
      if (changed) {
        EXPECT_TRUE(newFits) << where;
      }
      // Once started again, nothing is left half done.
      restart();
      EXPECT_FALSE(store->secrets.contains(SecurityService::kChangeEntry)) << where;
    }
  }
}

// Operations on the password data run one at a time: a peer's import that arrives while a
// change is deriving its keys waits, and then sees the changed data.
TEST_F(ChangePasswordTest, ImportWaitsForARunningChange) {
  seed();
  clock.set(DateTime::utc(2025, 4, 1));
  // The change is started but not awaited, so the import below arrives while it is still running.
  QFuture<bool> change = SecurityService::changePassword("old", "new");
  const QString peerSalt = QString::fromLatin1(QByteArray(32, 's').toBase64());
  const QString peerHash = QString::fromLatin1(QByteArray(32, 'h').toBase64());
  QFuture<void> import = SecurityService::importSecurityData(peerSalt, peerHash, QString("2025-05-01T00:00:00.000Z"));
  EXPECT_TRUE(await(change));
  await(import);
  EXPECT_EQ(store->settings.value("pbkdf2Salt"), peerSalt);
  EXPECT_EQ(store->settings.value("passwordHash"), peerHash);
  // The peer's change time is later than this run's change on 2025-04-01, so the import is
  // adopted. Its data no longer fits the loaded key, which puts the service in recovery.
  EXPECT_EQ(SecurityService::state(), SecurityState::recovery);
}

// Set-up would replace the salt and verifier and lock every segment secured under them: it is
// refused whenever password data exists, whatever the run believed when it was asked.
TEST_F(SecurityServiceTest, SetUpIsRefusedOncePasswordDataExists) {
  await(SecurityService::setupPassword("first"));
  const auto settings = store->settings;
  const QString segment = SecurityService::encryptText("kept");
  // Set-up is tried once while ready and once in recovery after the key is lost; stored data makes
  // it refused both times.
  for (const bool lostKey : {false, true}) {
    if (lostKey) {
      store->secrets.clear();
      restart();
      ASSERT_EQ(SecurityService::state(), SecurityState::recovery);
    }
    QFuture<void> again = SecurityService::setupPassword("second");
    waitFor(again);
    try {
      again.waitForFinished();
      FAIL() << "set-up was not refused";
    } catch (const SecurityError& e) {
      EXPECT_EQ(e.kind(), SecurityError::Kind::alreadySetUp);
    }
    EXPECT_EQ(store->settings, settings);
  }
  // The first password still recovers the key and opens the segment, so the refused set-up changed
  // nothing.
  EXPECT_TRUE(await(SecurityService::recoverWithPassword("first")));
  EXPECT_EQ(SecurityService::decryptText(segment), "kept");
}

// The memos are written in slices with the event loop running between them. What happens to a
// memo meanwhile is kept: an edit is re-encrypted from the edited version, a deletion stays.
// New secured text waits for the change to end.
TEST_F(ChangePasswordTest, MemosChangedDuringTheChangeKeepTheirLatestVersion) {
  await(SecurityService::setupPassword("old"));
  for (int i = 0; i < 120; ++i) {
    // The ids are zero-padded to three digits, m000 to m119, so key order is numeric order.
    const QString id = QString("m%1").arg(i, 3, 10, QChar('0'));
    store->memos.insert(id, memoWith(id, {SecurityService::encryptText("secret " + id)}));
  }
  // One millisecond per memo write keeps the change running long enough for the loop to act in the
  // middle of it.
  store->memoWriteDelayMs = 1;
  int ticks = 0;
  // A zero-interval timer counts turns of the event loop while the change runs.
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(0);

  QFuture<bool> change = SecurityService::changePassword("old", "new");
  EXPECT_TRUE(SecurityService::isChangingPassword());
  QFuture<void> saveMayGoOn = SecurityService::whenNoPasswordChange();
  EXPECT_FALSE(saveMayGoOn.isFinished());
  // Wait until the writing is under way, then edit one memo and delete another that are not
  // written yet (the plan writes in id order).
  QDeadlineTimer deadline(20000);
  // m000 is written first; once its updatedAt equals now, the writing has started and m118 and
  // m119 are still pending.
  while (store->memos["m000"]->updatedAt != store->now && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  ASSERT_FALSE(change.isFinished());
  MemoPtr edited = memoWith("m119", {SecurityService::encryptText("edited while changing")});
  edited->updatedAt = DateTime::local(2025, 5, 5, 5);
  store->memos.insert("m119", edited);
  store->memos.remove("m118");

  EXPECT_TRUE(await(change));
  ticker.stop();
  EXPECT_TRUE(saveMayGoOn.isFinished());
  EXPECT_FALSE(SecurityService::isChangingPassword());
  // More than three ticks shows that control went back to the event loop between slices.
  EXPECT_GT(ticks, 3);  // the event loop ran between the slices
  // The deleted memo must not be written back by the change.
  EXPECT_FALSE(store->memos.contains("m118"));
  restart();
  ASSERT_EQ(SecurityService::state(), SecurityState::ready);
  // After a restart with the new key, the edited memo opens to its edited text.
  EXPECT_EQ(SecurityService::decryptText(store->memos["m119"]->encryptedSegments[0]), "edited while changing");
  EXPECT_EQ(SecurityService::decryptText(store->memos["m117"]->encryptedSegments[0]), "secret m117");
  EXPECT_EQ(SecurityService::decryptText(store->memos["m000"]->encryptedSegments[0]), "secret m000");
}

// --- import ---------------------------------------------------------------------------------------

TEST_F(SecurityServiceTest, ImportTable) {
  const QString salt = QString::fromLatin1(QByteArray(32, 's').toBase64());
  const QString hash = QString::fromLatin1(QByteArray(32, 'h').toBase64());
  const QString short31 = QString::fromLatin1(QByteArray(31, 's').toBase64());

  struct Case {
    const char* name;
    // The local change time is the fake clock's instant, which the setupPassword call in the loop
    // stores.
    bool setUp;  // ready with local data changed at 2025-03-05T05:07:09.120Z
    std::optional<QString> salt, hash, changedAt;
    bool adopted;
  };
  // Times are compared as text. ".121Z" sorts after ".120Z", so it is newer. In ".120500Z" the '5'
  // sorts before the 'Z' of ".120Z", so it counts as older even though it is later in time.
  const Case cases[] = {
      {"virgin takes valid data", false, salt, hash, QString("2025-01-01T00:00:00.000Z"), true},
      {"virgin without change time", false, salt, hash, std::nullopt, true},
      {"virgin, salt of 31 bytes", false, short31, hash, std::nullopt, false},
      {"virgin, salt not base64", false, QString("salt"), hash, std::nullopt, false},
      {"virgin, verifier missing", false, salt, std::nullopt, std::nullopt, false},
      {"virgin, change time not a time", false, salt, hash, QString("yesterday"), false},
      {"virgin, change time without zone", false, salt, hash, QString("2025-01-01T00:00:00.000"), false},
      {"ready, newer and different", true, salt, hash, QString("2025-03-05T05:07:09.121Z"), true},
      {"ready, older", true, salt, hash, QString("2025-03-05T05:07:09.119Z"), false},
      {"ready, microseconds compare as text", true, salt, hash, QString("2025-03-05T05:07:09.120500Z"), false},
      {"ready, no change time", true, salt, hash, std::nullopt, false},
      {"ready, newer but bad salt", true, short31, hash, QString("2026-01-01T00:00:00.000Z"), false},
  };
  for (const Case& c : cases) {
    store = std::make_shared<FakeStorage>();
    configure();
    if (c.setUp) await(SecurityService::setupPassword("pw"));
    const auto before = store->settings;
    const SecurityState stateBefore = SecurityService::state();
    await(SecurityService::importSecurityData(c.salt, c.hash, c.changedAt));
    // Adopted data replaces the local salt and verifier, drops the stored key and leaves the
    // service locked in recovery.
    if (c.adopted) {
      EXPECT_EQ(SecurityService::state(), SecurityState::recovery) << c.name;
      EXPECT_FALSE(SecurityService::isUnlocked()) << c.name;
      EXPECT_EQ(store->settings.value("pbkdf2Salt"), *c.salt) << c.name;
      EXPECT_EQ(store->settings.value("passwordHash"), *c.hash) << c.name;
      EXPECT_EQ(store->settings.contains("passwordChangedAt"), c.changedAt.has_value()) << c.name;
      EXPECT_FALSE(store->secrets.contains("tavio_aes_key")) << c.name;
    } else {
      EXPECT_EQ(SecurityService::state(), stateBefore) << c.name;
      EXPECT_EQ(store->settings, before) << c.name;
    }
  }

  // The same verifier with a later time adopts nothing, not even the time.
  store = std::make_shared<FakeStorage>();
  configure();
  await(SecurityService::setupPassword("pw"));
  const auto before = store->settings;
  // A verifier equal to the local one is not adopted, and neither is its later change time.
  await(SecurityService::importSecurityData(salt, before.value("passwordHash"), QString("2030-01-01T00:00:00.000Z")));
  EXPECT_EQ(store->settings, before);
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
}

// --- authenticate ---------------------------------------------------------------------------------

TEST_F(SecurityServiceTest, AuthenticateFollowsTheState) {
  // Each hook appends its name, so the test can check which hooks ran and in what order.
  QStringList calls;
  bool localResult = false;
  bool localAvailable = false;
  // Each call builds fresh hooks that read localAvailable and localResult by reference, so
  // changing those flags changes later answers.
  auto hooks = [&] {
    AuthenticationHooks h;
    h.showSetupDialog = [&](QObject*) {
      calls << "setup";
      return QtFuture::makeReadyFuture(true);
    };
    h.showVerifyDialog = [&](QObject*, bool recovery) {
      calls << (recovery ? "verify-recovery" : "verify");
      return QtFuture::makeReadyFuture(true);
    };
    // The biometrics check always fails, and authenticate must go on to the device check rather
    // than give up.
    h.canCheckBiometrics = [&] {
      calls << "biometrics?";
      return failedFuture<bool>("platform error");
    };
    h.isDeviceSupported = [&] {
      calls << "supported?";
      return QtFuture::makeReadyFuture(localAvailable);
    };
    h.authenticateLocally = [&](const QString& reason) {
      calls << "local:" + reason;
      return QtFuture::makeReadyFuture(localResult);
    };
    h.authenticationReason = [] { return QString("reason"); };
    return h;
  };

  QObject view;
  SecurityService::setAuthenticationHooks(hooks());
  // In the virgin state only the set-up dialog is shown.
  EXPECT_TRUE(await(SecurityService::authenticate(&view)));
  EXPECT_EQ(calls, QStringList{"setup"});

  await(SecurityService::setupPassword("pw"));
  store->secrets.clear();
  restart();
  SecurityService::setAuthenticationHooks(hooks());
  calls.clear();
  EXPECT_TRUE(await(SecurityService::authenticate(&view)));
  // In recovery the verify dialog is shown with the recovery flag and no platform checks are made.
  EXPECT_EQ(calls, QStringList{"verify-recovery"});

  EXPECT_TRUE(await(SecurityService::recoverWithPassword("pw")));
  calls.clear();
  EXPECT_TRUE(await(SecurityService::authenticate(&view)));
  // When the device has no local authentication, the password dialog follows the two checks.
  EXPECT_EQ(calls, (QStringList{"biometrics?", "supported?", "verify"}));

  localAvailable = true;
  localResult = true;
  calls.clear();
  EXPECT_TRUE(await(SecurityService::authenticate(&view)));
  EXPECT_EQ(calls, (QStringList{"biometrics?", "supported?", "local:reason"}));

  localResult = false;
  calls.clear();
  EXPECT_TRUE(await(SecurityService::authenticate(&view)));
  // A failed system prompt falls back to the password dialog, whose answer decides the result.
  EXPECT_EQ(calls, (QStringList{"biometrics?", "supported?", "local:reason", "verify"}));

  // A view that goes away while the system prompt is open gets false and no dialog.
  auto prompt = std::make_shared<QPromise<bool>>();
  prompt->start();
  AuthenticationHooks slow = hooks();
  // Held weakly: the continuation waiting on the prompt keeps a copy of the hooks.
  slow.authenticateLocally = [weak = std::weak_ptr<QPromise<bool>>(prompt)](const QString&) {
    return weak.lock()->future();
  };
  SecurityService::setAuthenticationHooks(slow);
  auto* gone = new QObject;
  // The view is deleted while the system prompt is still pending; the prompt is finished only
  // afterwards.
  QFuture<bool> pending = SecurityService::authenticate(gone);
  delete gone;
  calls.clear();
  prompt->addResult(false);
  prompt->finish();
  EXPECT_FALSE(await(pending));
  EXPECT_TRUE(calls.isEmpty());
  // The abandoned prompt leaves the service state unchanged.
  EXPECT_EQ(SecurityService::state(), SecurityState::ready);
}

}  // namespace
