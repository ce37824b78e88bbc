// test-main: core
#include "core/composer/memo_save_controller.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "core/security/security_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "support/fresh_state.h"
#include "support/future_wait.h"

namespace {

// Each test opens a fresh app state in its own temporary directory and closes it afterwards. day
// and now are distinct fixed dates, so an assertion can tell whether a field came from the chosen
// day or from the clock.
class MemoSaveControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An ASSERT in SetUp stops the test before its body runs if the directory or the state cannot
    // be set up.
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(FreshState::open(dir.path()));
  }
  void TearDown() override { FreshState::close(); }

  // Setting a password unlocks SecurityService, which gives secureContent and decryptText a key.
  // Tests that encrypt real segments call this first.
  void unlock() {
    QFuture<void> f = SecurityService::setupPassword(QStringLiteral("secret"));
    ASSERT_TRUE(waitForFuture(f));
    f.waitForFinished();
    ASSERT_TRUE(SecurityService::isUnlocked());
  }

  QTemporaryDir dir;
  // day is two days before now, so a memo's date and its timestamp never agree by accident.
  const DateTime day = DateTime::local(2025, 3, 10);
  const DateTime now = DateTime::local(2025, 3, 12, 10, 30);
};

// Tags a text so a test can read it back without a key.
QString fakeEncrypt(const QString& s) { return QStringLiteral("enc(") + s + QLatin1Char(')'); }
// This is the inverse of fakeEncrypt and throws on anything not wrapped in "enc(...)". mid(4, size
// - 5) strips the 4-character prefix and the closing parenthesis, so "enc(ab)" of size 7 gives
// mid(4, 2) = "ab".
QString fakeDecrypt(const QString& s) {
  if (!s.startsWith(QStringLiteral("enc(")) || !s.endsWith(QLatin1Char(')'))) throw std::runtime_error("bad");
  return s.mid(4, s.size() - 5);
}

// Ranges are code-unit offsets into the untrimmed text, while the expected content is trimmed and
// numbers its placeholders by position in the text. The segments are real ciphers, so this test
// needs the key that unlock() sets up.
TEST_F(MemoSaveControllerTest, SaveTransformTableDecryptsBackToTheSecuredTexts) {
  unlock();
  struct Case {
    const char* name;
    QString text;
    QList<TextRange> ranges;
    QString content;
    QStringList plain;
  };
  // Ranges that fall wholly inside the blanks trimmed off either end are dropped without leaving a
  // placeholder. Ranges that reach into those blanks keep only their non-blank part, so (3,6) on
  // "ab cd  " secures "cd". Ranges given out of order, like (8,9),(0,1),(4,5), are still numbered
  // 0, 1, 2 from left to right. The emoji range (2,4) spans both halves of its surrogate pair.
  const Case cases[] = {
      {"no ranges, trimmed", QStringLiteral(" \n hi there \t\n"), {}, QStringLiteral("hi there"), {}},
      {"moved by the leading blanks", QStringLiteral("  abc"), {{2, 5}}, QStringLiteral("{{SECURED:0}}"), {QStringLiteral("abc")}},
      {"three in text order", QStringLiteral("A x B y C"), {{8, 9}, {0, 1}, {4, 5}},
       QStringLiteral("{{SECURED:0}} x {{SECURED:1}} y {{SECURED:2}}"),
       {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}},
      {"wholly in trailing space", QStringLiteral("ab   "), {{3, 5}}, QStringLiteral("ab"), {}},
      {"reaching into trailing space", QStringLiteral("ab cd  "), {{3, 6}}, QStringLiteral("ab {{SECURED:0}}"),
       {QStringLiteral("cd")}},
      {"wholly in leading space", QStringLiteral("  ab"), {{0, 2}}, QStringLiteral("ab"), {}},
      {"reaching out of leading space", QStringLiteral("  ab"), {{1, 3}}, QStringLiteral("{{SECURED:0}}b"),
       {QStringLiteral("a")}},
      {"non-ASCII and a card number", QStringLiteral("카드 4111 1111 1111 1111 끝"), {{3, 22}},
       QStringLiteral("카드 {{SECURED:0}} 끝"), {QStringLiteral("4111 1111 1111 1111")}},
      {"emoji keeps its pair", QStringLiteral("x 😀 y"), {{2, 4}}, QStringLiteral("x {{SECURED:0}} y"),
       {QStringLiteral("😀")}},
  };
  for (const Case& c : cases) {
    const auto out = MemoSaveController::secureContent(c.text, c.ranges);
    EXPECT_EQ(out.content, c.content) << c.name;
    QStringList plain;
    for (const QString& cipher : out.segments) {
      // Each segment must decrypt on its own, and their order must match the placeholder numbers.
      plain.append(SecurityService::decryptText(cipher));
    }
    EXPECT_EQ(plain, c.plain) << c.name;
  }
}

// No unlock here, so there is no key. Any range to secure throws SecurityError, while a draft
// without ranges has nothing to encrypt and succeeds.
TEST_F(MemoSaveControllerTest, SecuringWithoutAKeyFails) {
  EXPECT_THROW(MemoSaveController::secureContent(QStringLiteral("ab"), {{0, 1}}), SecurityError);
  EXPECT_NO_THROW(MemoSaveController::secureContent(QStringLiteral("ab"), {}));
}

TEST_F(MemoSaveControllerTest, WhatCountsAsEmptyAndWhatAsksForThePassword) {
  struct Case {
    const char* name;
    MemoDraft draft;
    bool empty;
    bool password;
  };
  // Whitespace counts as empty, including the ideographic space U+3000, and so does a lone
  // byte-order mark U+FEFF. Any attachment or link card makes a draft non-empty. Either secured
  // media keys or secured ranges make it need the password.
  const Case cases[] = {
      {"blanks and line breaks", {.text = QStringLiteral("  \n\t \u3000")}, true, false},
      {"a byte-order mark only", {.text = QStringLiteral("\uFEFF")}, true, false},
      {"text", {.text = QStringLiteral("a")}, false, false},
      {"an image alone", {.imagePaths = {QStringLiteral("memo_images/1_a.png")}}, false, false},
      {"a link card alone", {.linkCardUrls = {QStringLiteral("https://a.example")}}, false, false},
      {"a secured attachment alone",
       {.filePaths = {QStringLiteral("files/1_a.pdf")}, .securedMediaKeys = {QStringLiteral("file:0")}}, false, true},
      {"a secured range", {.text = QStringLiteral("abc"), .securedRanges = {{0, 1}}}, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoSaveController::isEmpty(c.draft), c.empty) << c.name;
    EXPECT_EQ(MemoSaveController::needsPassword(c.draft), c.password) << c.name;
  }
}

// A memo with no previous version takes the given id, trimmed content, the chosen day as date, and
// now as both timestamp and createdAt. It has no updatedAt and no originId, and the secured media
// keys land in securedMediaIndices in the order given.
TEST_F(MemoSaveControllerTest, NewMemoFields) {
  MemoDraft d{.text = QStringLiteral(" hello "),
              .imagePaths = {QStringLiteral("memo_images/1_a.png")},
              .videoPaths = {QStringLiteral("videos/1_b.mp4")},
              .audioPaths = {QStringLiteral("audios/1_c.m4a")},
              .filePaths = {QStringLiteral("files/1_d.pdf")},
              .securedMediaKeys = {QStringLiteral("vid:0"), QStringLiteral("img:0")},
              .linkCardUrls = {QStringLiteral("https://a.example/")}};
  const QuotedMemoInfo quote{QStringLiteral("q1"), DateTime::local(2025, 3, 1), QStringLiteral("quoted")};
  // fakeEncrypt is injected as the encryption function, so buildMemo runs here without an unlocked
  // key.
  MemoPtr m = MemoSaveController::buildMemo(d, day, quote, nullptr, now, QStringLiteral("id1"), fakeEncrypt);
  EXPECT_EQ(m->id, QStringLiteral("id1"));
  EXPECT_EQ(m->content, QStringLiteral("hello"));
  EXPECT_EQ(m->date, day);
  EXPECT_EQ(m->timestamp, now);
  EXPECT_EQ(m->createdAt, now);
  EXPECT_FALSE(m->updatedAt);
  EXPECT_FALSE(m->originId);
  EXPECT_EQ(m->imagePaths, d.imagePaths);
  EXPECT_EQ(m->videoPaths, d.videoPaths);
  EXPECT_EQ(m->audioPaths, d.audioPaths);
  EXPECT_EQ(m->filePaths, d.filePaths);
  EXPECT_EQ(m->linkCardUrls, d.linkCardUrls);
  EXPECT_EQ(m->securedMediaIndices, (QStringList{QStringLiteral("vid:0"), QStringLiteral("img:0")}));
  EXPECT_EQ(m->quotedMemoId, QStringLiteral("q1"));
  EXPECT_EQ(m->quotedMemoDate, quote.date);
  EXPECT_EQ(m->quotedMemoPreview, QStringLiteral("quoted"));

  // Passing std::nullopt as the quote leaves all three quote fields unset, not empty.
  MemoPtr plain = MemoSaveController::buildMemo({.text = QStringLiteral("x")}, day, std::nullopt, nullptr, now,
                                                QStringLiteral("id2"), fakeEncrypt);
  EXPECT_FALSE(plain->quotedMemoId);
  EXPECT_FALSE(plain->quotedMemoDate);
  EXPECT_FALSE(plain->quotedMemoPreview);
}

// When editing, the new version keeps the previous day and timestamp even though another day is
// passed. Only createdAt moves to now, originId points at the previous id, and the previous quote
// carries over when none is given.
TEST_F(MemoSaveControllerTest, EditedVersionKeepsDayTimestampQuoteAndOrigin) {
  const DateTime oldTs = DateTime::local(2025, 3, 10, 8, 15);
  MemoPtr first = Memo::create(QStringLiteral("v1"), QStringLiteral("old"), day, oldTs, oldTs,
                               {.quotedMemoId = QStringLiteral("q"), .quotedMemoDate = DateTime::local(2025, 2, 1),
                                .quotedMemoPreview = QStringLiteral("p")});
  const DateTime otherDay = DateTime::local(2025, 4, 1);
  MemoPtr second = MemoSaveController::buildMemo({.text = QStringLiteral("new")}, otherDay, std::nullopt, first, now,
                                                 QStringLiteral("v2"), fakeEncrypt);
  EXPECT_EQ(second->date, day);
  EXPECT_EQ(second->timestamp, oldTs);
  EXPECT_EQ(second->createdAt, now);
  EXPECT_EQ(second->originId, QStringLiteral("v1"));
  EXPECT_EQ(second->quotedMemoId, QStringLiteral("q"));
  EXPECT_EQ(second->quotedMemoPreview, QStringLiteral("p"));

  const QuotedMemoInfo quote{QStringLiteral("q2"), DateTime::local(2025, 3, 2), QStringLiteral("other")};
  // Built on the second version, the third still gets origin "v1", not "v2", so originId always
  // names the first memo of the chain. A quote that is passed in replaces the inherited one.
  MemoPtr third = MemoSaveController::buildMemo({.text = QStringLiteral("newer")}, otherDay, quote, second, now,
                                                QStringLiteral("v3"), fakeEncrypt);
  EXPECT_EQ(third->originId, QStringLiteral("v1"));
  EXPECT_EQ(third->quotedMemoId, QStringLiteral("q2"));
}

// storeVersion adds the new version and tombstones the old id. The listing therefore shows exactly
// one memo, and only the old id is tombstoned.
TEST_F(MemoSaveControllerTest, StoringAnEditLeavesOneVersionAndATombstone) {
  MemoPtr old = Memo::create(QStringLiteral("v1"), QStringLiteral("old"), day, now, now);
  BoxwellService::addMemo(old);
  MemoPtr next = MemoSaveController::buildMemo({.text = QStringLiteral("new")}, day, std::nullopt, old, now,
                                               MemoSaveController::newId(), fakeEncrypt);
  EXPECT_TRUE(MemoSaveController::storeVersion(next, old));
  const QList<MemoPtr> all = BoxwellService::getAllMemos();
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0]->content, QStringLiteral("new"));
  EXPECT_EQ(all[0]->originId, QStringLiteral("v1"));
  EXPECT_TRUE(BoxwellService::isTombstoned(QStringLiteral("v1")));
  EXPECT_FALSE(BoxwellService::isTombstoned(next->id));
}

// The new version is written before the old one is tombstoned. When that write throws, the old
// memo is still present and not tombstoned, so nothing is lost.
TEST_F(MemoSaveControllerTest, AFailedStoreOfTheNewVersionKeepsTheOldOne) {
  MemoPtr old = Memo::create(QStringLiteral("v1"), QStringLiteral("old"), day, now, now);
  BoxwellService::addMemo(old);
  // An id the store cannot hold makes the write of the new version fail.
  MemoPtr next = MemoSaveController::buildMemo({.text = QStringLiteral("new")}, day, std::nullopt, old, now,
                                               QString(300, QLatin1Char('x')), fakeEncrypt);
  EXPECT_ANY_THROW(MemoSaveController::storeVersion(next, old));
  ASSERT_NE(BoxwellService::getMemoById(QStringLiteral("v1")), nullptr);
  EXPECT_FALSE(BoxwellService::isTombstoned(QStringLiteral("v1")));
}

// loadForEdit replaces each {{SECURED:n}} with decrypted segment n and records where that text
// lands. In "two longer texts", "id " is 3 units and the ID number is 14, giving (3,17); " card "
// brings the next start to 23 and 19 more units give (23,42).
TEST_F(MemoSaveControllerTest, EditLoadTable) {
  struct Case {
    const char* name;
    QString content;
    QStringList segments;
    QString text;
    QList<TextRange> ranges;
  };
  // A number with no matching segment stays literal and still shifts later offsets: "{{SECURED:5}}
  // " is 14 units, so "bcd" lands at (14,17). A number too large to parse stays as is: its 32-unit
  // placeholder plus a space puts "z" at (33,34). "00" reads as 0. Segments with no placeholder
  // are ignored.
  const Case cases[] = {
      {"no placeholder", QStringLiteral("plain"), {QStringLiteral("enc(x)")}, QStringLiteral("plain"), {}},
      {"placeholder without segments", QStringLiteral("a {{SECURED:0}}"), {}, QStringLiteral("a {{SECURED:0}}"), {}},
      {"two longer texts", QStringLiteral("id {{SECURED:0}} card {{SECURED:1}}."),
       {QStringLiteral("enc(900101-1234567)"), QStringLiteral("enc(4111 1111 1111 1111)")},
       QStringLiteral("id 900101-1234567 card 4111 1111 1111 1111."), {{3, 17}, {23, 42}}},
      {"shorter text", QStringLiteral("{{SECURED:0}}!"), {QStringLiteral("enc(ab)")}, QStringLiteral("ab!"), {{0, 2}}},
      {"number without a segment", QStringLiteral("{{SECURED:5}} {{SECURED:1}}"),
       {QStringLiteral("enc(a)"), QStringLiteral("enc(bcd)")}, QStringLiteral("{{SECURED:5}} bcd"), {{14, 17}}},
      {"number that overflows", QStringLiteral("{{SECURED:18446744073709551616}} {{SECURED:0}}"),
       {QStringLiteral("enc(z)")}, QStringLiteral("{{SECURED:18446744073709551616}} z"), {{33, 34}}},
      {"leading zeros", QStringLiteral("{{SECURED:00}}"), {QStringLiteral("enc(q)")}, QStringLiteral("q"), {{0, 1}}},
      {"out of order numbers", QStringLiteral("{{SECURED:1}}-{{SECURED:0}}"),
       {QStringLiteral("enc(A)"), QStringLiteral("enc(BB)")}, QStringLiteral("BB-A"), {{0, 2}, {3, 4}}},
  };
  for (const Case& c : cases) {
    // The memo is built directly with ciphers from fakeEncrypt, so no key is involved.
    Memo m(QStringLiteral("m"), c.content, day, now, now, {.encryptedSegments = c.segments});
    const auto out = MemoSaveController::loadForEdit(m, fakeDecrypt);
    EXPECT_EQ(out.text, c.text) << c.name;
    EXPECT_EQ(out.securedRanges, c.ranges) << c.name;
  }
}

// This round trip uses the real key. loadForEdit without a decrypt function falls back to
// SecurityService, and a segment that is not a cipher throws SecurityError instead of leaving the
// placeholder in place.
TEST_F(MemoSaveControllerTest, EditLoadDecryptsStoredSegmentsAndStopsOnABadOne) {
  unlock();
  const auto saved = MemoSaveController::secureContent(QStringLiteral("pin 1234 ok"), {{4, 8}});
  Memo good(QStringLiteral("m"), saved.content, day, now, now, {.encryptedSegments = saved.segments});
  const auto out = MemoSaveController::loadForEdit(good);
  EXPECT_EQ(out.text, QStringLiteral("pin 1234 ok"));
  EXPECT_EQ(out.securedRanges, (QList<TextRange>{{4, 8}}));

  Memo bad(QStringLiteral("m"), saved.content, day, now, now, {.encryptedSegments = {QStringLiteral("not-a-cipher")}});
  EXPECT_THROW(MemoSaveController::loadForEdit(bad), SecurityError);
}

// The preview is the title argument, a line break, then the remaining lines joined by spaces.
// Blank lines are skipped and leading heading marks are stripped. The markdown's first heading
// gives way to the title, as "cut at 200" shows, where 150 t's replace "T".
TEST_F(MemoSaveControllerTest, MarkdownPreviewTable) {
  struct Case {
    const char* name;
    QString md;
    QString title;
    QString content;
  };
  const QString longLine = QString(60, QLatin1Char('a'));
  // Lines stop being added once the length passes 100: after the second 60-character line it has,
  // so "last" is left out. The cut at 200 keeps 150 + 1 + 49 characters. At most six heading marks
  // are stripped, so seven leave "# seven".
  const Case cases[] = {
      {"heading and list", QStringLiteral("# Trip\n\n## Plan\n- item\n"), QStringLiteral("Trip"),
       QStringLiteral("Trip\nPlan - item")},
      {"title only", QStringLiteral("# Only\n\n"), QStringLiteral("Only"), QStringLiteral("Only")},
      {"leading empty lines before the title", QStringLiteral("\n  \n# T\nbody"), QStringLiteral("T"),
       QStringLiteral("T\nbody")},
      {"stops after crossing 100", QStringLiteral("# T\n") + longLine + QStringLiteral("\n") + longLine +
                                       QStringLiteral("\nlast"),
       QStringLiteral("T"), QStringLiteral("T\n") + longLine + QLatin1Char(' ') + longLine},
      {"cut at 200", QStringLiteral("# T\n") + QString(300, QLatin1Char('b')), QString(150, QLatin1Char('t')),
       QString(150, QLatin1Char('t')) + QLatin1Char('\n') + QString(49, QLatin1Char('b'))},
      {"deep heading marks", QStringLiteral("# T\n######   Deep\n####### seven"), QStringLiteral("T"),
       QStringLiteral("T\nDeep # seven")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoSaveController::markdownPreview(c.md, c.title), c.content) << c.name;
  }
}

// storeMarkdownMemo writes the raw markdown to md_files/<id>.md under the state directory. It
// stores a memo whose content is the preview, with no media and no quote.
TEST_F(MemoSaveControllerTest, MarkdownMemoWritesItsFileAndStoresTheMemo) {
  MemoPtr m = MemoSaveController::storeMarkdownMemo(
      {{QStringLiteral("mdContent"), QStringLiteral("# Trip\n\n## Plan\n- item\n")}, {QStringLiteral("title"), QStringLiteral("Trip")}},
      day, now);
  ASSERT_TRUE(m->mdFilePath);
  EXPECT_EQ(*m->mdFilePath, QStringLiteral("md_files/") + m->id + QStringLiteral(".md"));
  // mdFilePath is relative, so it is resolved against the directory FreshState was opened on.
  QFile f(QDir(dir.path()).filePath(*m->mdFilePath));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("# Trip\n\n## Plan\n- item\n"));
  MemoPtr stored = BoxwellService::getMemoById(m->id);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->content, QStringLiteral("Trip\nPlan - item"));
  EXPECT_EQ(stored->date, day);
  EXPECT_EQ(stored->timestamp, now);
  EXPECT_EQ(stored->createdAt, now);
  EXPECT_TRUE(stored->imagePaths.isEmpty());
  EXPECT_FALSE(stored->quotedMemoId);
}

}  // namespace
