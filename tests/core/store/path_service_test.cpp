/*
 * Checks how stored paths are turned into absolute paths under one data folder, how media paths
 * are confined to their kind's folder, and how file names are made safe. The two fixtures build a
 * temporary tree with real symbolic links that stay inside, lead out or lead nowhere. Each test
 * sets the base with initWithBasePath and clears it afterwards with resetForTest, since the
 * service keeps it as shared state. Refusals are expected as std::invalid_argument carrying a
 * fixed message, or as an empty optional from the try- and In- variants. The file-name tests need
 * no base path.
 */
#include "core/store/path_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PathServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    // cleanPath makes base_ the exact form toAbsolute returns, so the expected strings compare
    // equal.
    root_ = QDir::cleanPath(tmp_.path());
    base_ = root_ + "/Documents";
    QDir().mkpath(base_ + "/memo_images");
    // A sibling whose name starts with the data folder's name, to catch a plain prefix check.
    QDir().mkpath(root_ + "/Documents2");
    QDir().mkpath(root_ + "/outside");
    QFile::link(root_ + "/outside", base_ + "/leak");           // leads out
    QFile::link(base_ + "/memo_images", base_ + "/pictures");   // stays inside
    QFile::link(root_ + "/nowhere", base_ + "/dangling");       // leads nowhere
    PathService::initWithBasePath(base_);
  }
  void TearDown() override { PathService::resetForTest(); }

  QTemporaryDir tmp_;
  QString root_;
  QString base_;
};

TEST_F(PathServiceTest, ResolvesPathsInsideTheDataFolder) {
  struct Case {
    QString stored;
    QString expected;
  } cases[] = {
      {"memo_images/1_a.png", base_ + "/memo_images/1_a.png"},
      {"memo_images\\1_a.png", base_ + "/memo_images/1_a.png"},  // stored by a Windows device
      {"files/x/../y.txt", base_ + "/files/y.txt"},
      {"./videos//2_b.mp4", base_ + "/videos/2_b.mp4"},
      {"", base_},
      {".", base_},
      {base_, base_},
      {base_ + "/audios/3_c.m4a", base_ + "/audios/3_c.m4a"},
      {"pictures/1_a.png", base_ + "/pictures/1_a.png"},
      {"memo_images/notes.boxwell.png", base_ + "/memo_images/notes.boxwell.png"},
  };
  // Backslashes become slashes, and dot segments and double slashes collapse. An empty path or "."
  // gives the base itself. A link that stays inside is accepted, yet the result keeps the link's
  // own path, pictures/..., not its target.
  for (const auto& c : cases) {
    EXPECT_EQ(PathService::toAbsolute(c.stored), c.expected) << c.stored.toStdString();
  }
}

TEST_F(PathServiceTest, RefusesEveryEscape) {
  // Besides climbing out, these include box and lock files, a case variant, trailing dot or space,
  // an alternate data stream and control characters. All of them sit inside the folder, yet they
  // are refused.
  const QString cases[] = {
      "..\\x",
      "../x",
      "memo_images/../../x",
      "/etc/passwd",
      root_ + "/Documents2/a.png",  // sibling whose name begins with the data folder's name
      "../Documents2/a.png",
      root_,
      "leak/secret.txt",  // a link inside that leads out
      "leak",
      "dangling/x",
      QString("memo_images/a") + QChar(u'\0') + ".png",
      "memos.boxwell",
      "Settings.BOXWELL",
      "memos.boxwellc",
      "memos.lock",
      "memos.boxwell.corrupt-1700000000000",
      "memos.boxwell.",
      "memos.boxwell ",
      "memos.boxwell::$DATA",
      "memo_images/a.png\x01",
  };
  for (const auto& stored : cases) {
    try {
      PathService::toAbsolute(stored);
      ADD_FAILURE() << "accepted " << stored.toStdString();
    } catch (const std::invalid_argument& e) {
      // The message is the fixed prefix followed by the stored string exactly as given.
      EXPECT_STREQ(e.what(), ("Path escapes app directory: " + stored.toStdString()).c_str());
    }
  }
}

TEST_F(PathServiceTest, ToRelativeStripsTheDataFolderOnly) {
  EXPECT_EQ(PathService::toRelative(base_ + "/memo_images/1_a.png"), "memo_images/1_a.png");
  EXPECT_EQ(PathService::toRelative(base_ + "/files/../files/b.txt"), "files/b.txt");
  const QString outside = root_ + "/Documents2/../outside//a.png";
  // A path outside the base comes back unchanged, not even cleaned.
  EXPECT_EQ(PathService::toRelative(outside), outside);  // unchanged, not normalised
  EXPECT_EQ(PathService::toRelative(base_), base_);
  for (const QString p : {"memo_images/1_a.png", "files\\sub\\x.pdf", "a/./b/../c.txt"}) {
    // Converting to absolute and back gives the cleaned, slash-separated form of the stored path.
    EXPECT_EQ(PathService::toRelative(PathService::toAbsolute(p)), QDir::cleanPath(QString(p).replace('\\', '/')));
  }
}

// The one check for paths from memos, peers and pages, over a real data folder with real links.
class MediaPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    // The canonical root keeps expected paths in the same form as the link-resolved results, as
    // with the moved videos folder.
    root_ = QFileInfo(tmp_.path()).canonicalFilePath();
    base_ = root_ + "/Documents";
    for (const char* folder : {"memo_images", "files", "md_files", "Private", "thumbnails"})
      ASSERT_TRUE(QDir().mkpath(base_ + "/" + folder));
    ASSERT_TRUE(QDir().mkpath(root_ + "/elsewhere/videos"));
    for (const char* file : {"memo_images/1_a.png", "files/2_b.pdf", "files/3_yarn.lock", "md_files/n.md",
                             "Private/diary.txt", "taxes.pdf", "settings.boxwell", "memos.lock",
                             "thumbnails/1_c.mp4.jpg", "../elsewhere/videos/4_d.mp4"})
      touch(base_ + "/" + file);
    // Each link tests a different rule. A link onto a box file, out of its folder, into another
    // kind's folder, or to nothing is refused. A link staying in the same folder, or a kind's
    // whole folder linked elsewhere, is accepted.
    link("../settings.boxwell", "memo_images/x.png");      // onto a box file
    link("../Private/diary.txt", "memo_images/leak.png");  // out of its folder, still in the data folder
    link("1_a.png", "memo_images/same.png");               // stays inside: fine
    link("../memo_images/1_a.png", "files/other_kind.png"); // into another kind's folder
    link("nowhere.png", "memo_images/dangling.png");
    link("../elsewhere/videos", "videos");                  // a folder the user moved: still its folder
    link(".", "audios");                                    // a folder that is the data folder itself
    PathService::initWithBasePath(base_);
  }
  void TearDown() override { PathService::resetForTest(); }

  static void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  }
  void link(const QString& target, const QString& at) {
    ASSERT_TRUE(QFile::link(target, base_ + "/" + at)) << at.toStdString();
  }

  QTemporaryDir tmp_;
  QString root_;
  QString base_;
};

// Unlike toAbsolute, media resolution follows links, so same.png gives 1_a.png and videos/ gives
// the folder under elsewhere. A file that does not exist yet is still accepted.
TEST_F(MediaPathTest, AcceptsEachKindInsideItsOwnFolder) {
  struct Case {
    MediaKind kind;
    QString stored;
    QString expected;
  } cases[] = {
      {MediaKind::image, "memo_images/1_a.png", base_ + "/memo_images/1_a.png"},
      {MediaKind::image, "memo_images\\1_a.png", base_ + "/memo_images/1_a.png"},  // from a Windows device
      {MediaKind::image, "memo_images/same.png", base_ + "/memo_images/1_a.png"},
      {MediaKind::image, "memo_images/not_yet.png", base_ + "/memo_images/not_yet.png"},  // a writer may make it
      {MediaKind::image, "memo_images/notes.boxwell.png", base_ + "/memo_images/notes.boxwell.png"},
      {MediaKind::image, base_ + "/memo_images/1_a.png", base_ + "/memo_images/1_a.png"},
      {MediaKind::file, "files/2_b.pdf", base_ + "/files/2_b.pdf"},
      {MediaKind::file, "files/3_yarn.lock", base_ + "/files/3_yarn.lock"},
      {MediaKind::file, "files/sub/deeper.txt", base_ + "/files/sub/deeper.txt"},
      {MediaKind::markdown, "md_files/n.md", base_ + "/md_files/n.md"},
      {MediaKind::thumbnail, "thumbnails/1_c.mp4.jpg", base_ + "/thumbnails/1_c.mp4.jpg"},
      {MediaKind::video, "videos/4_d.mp4", root_ + "/elsewhere/videos/4_d.mp4"},
      {MediaKind::video, root_ + "/elsewhere/videos/4_d.mp4", root_ + "/elsewhere/videos/4_d.mp4"},
      {MediaKind::image, QString::fromUtf8("memo_images/1_사진 😀.png"), base_ + QString::fromUtf8("/memo_images/1_사진 😀.png")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathService::tryResolveMedia(c.kind, c.stored).value_or("<refused>"), c.expected)
        << c.stored.toStdString();
    EXPECT_EQ(PathService::resolveMediaIn(base_, c.kind, c.stored).value_or("<refused>"), c.expected);
  }
}

// Media paths are stricter than toAbsolute. "./" and "//" are refused, folder names must match
// case exactly, and a component of 256 characters is too long. The path must name a file inside
// the kind's own folder.
TEST_F(MediaPathTest, RefusesEverythingElse) {
  struct Case {
    MediaKind kind;
    QString stored;
  } cases[] = {
      {MediaKind::file, "Private/diary.txt"},
      {MediaKind::file, "taxes.pdf"},
      {MediaKind::image, "memo_images/../Private/diary.txt"},
      {MediaKind::file, "files\\..\\taxes.pdf"},
      {MediaKind::file, "files/./2_b.pdf"},
      {MediaKind::file, "files//2_b.pdf"},
      {MediaKind::file, "files/"},
      {MediaKind::file, "files"},
      {MediaKind::file, ""},
      {MediaKind::image, "memo_images/x.png"},       // a link onto a box file
      {MediaKind::image, "memo_images/leak.png"},    // a link out of its folder
      {MediaKind::file, "files/other_kind.png"},     // a link into another kind's folder
      {MediaKind::image, "memo_images/dangling.png"},
      {MediaKind::audio, "audios/settings.boxwell"}, // a folder that resolves onto the data folder
      {MediaKind::audio, "audios/taxes.pdf"},
      {MediaKind::file, "memo_images/1_a.png"},      // another kind's folder
      {MediaKind::image, "Memo_Images/1_a.png"},
      {MediaKind::image, "memo_images/a.png."},
      {MediaKind::image, "memo_images/a.png "},
      {MediaKind::image, "memo_images/a.png\t"},
      {MediaKind::image, "memo_images/a.png::$DATA"},
      {MediaKind::image, "memo_images/a.png:hidden"},
      {MediaKind::image, "memo_images./a.png"},
      {MediaKind::image, "memo_images /a.png"},
      {MediaKind::image, "memo_images/a\x01.png"},
      {MediaKind::image, "memo_images/a\x7f.png"},
      {MediaKind::image, QString("memo_images/a") + QChar(u'\0') + ".png"},
      {MediaKind::image, QString("memo_images/a") + QChar(0xD800) + ".png"},  // broken UTF-16
      {MediaKind::image, "memo_images/" + QString(256, 'a')},
      {MediaKind::image, "memo_images/a.boxwell"},
      {MediaKind::image, "memo_images/memos.boxwell.corrupt-1"},
      {MediaKind::file, "/etc/passwd"},
      {MediaKind::file, root_ + "/Documents2/files/a.pdf"},
      {MediaKind::file, base_ + "/files/../taxes.pdf"},
      {MediaKind::video, root_ + "/elsewhere/videos/../../Documents/taxes.pdf"},
      {MediaKind::image, root_ + "/elsewhere/videos/4_d.mp4"},  // another kind's moved folder
      {MediaKind::file, "C:\\Users\\me\\taxes.pdf"},
      {MediaKind::file, "\\\\server\\share\\files\\a.pdf"},
      {MediaKind::file, "\\files\\a.pdf"},
  };
  // All three entry points must agree on every case, and the throwing one uses the same message as
  // toAbsolute.
  for (const auto& c : cases) {
    EXPECT_FALSE(PathService::tryResolveMedia(c.kind, c.stored)) << c.stored.toStdString();
    EXPECT_FALSE(PathService::resolveMediaIn(base_, c.kind, c.stored)) << c.stored.toStdString();
    try {
      PathService::resolveMedia(c.kind, c.stored);
      ADD_FAILURE() << "accepted " << c.stored.toStdString();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), ("Path escapes app directory: " + c.stored.toStdString()).c_str());
    }
  }
}

// The kind comes from the first component, with either separator. A path outside every media
// folder, or an empty one, has no kind.
TEST_F(MediaPathTest, KindOfAPeersPath) {
  EXPECT_EQ(PathService::kindOfStoredPath("memo_images/1_a.png"), MediaKind::image);
  EXPECT_EQ(PathService::kindOfStoredPath("md_files\\n.md"), MediaKind::markdown);
  EXPECT_EQ(PathService::kindOfStoredPath("Private/diary.txt"), std::nullopt);
  EXPECT_EQ(PathService::kindOfStoredPath(""), std::nullopt);
}

// Separators, colons, reserved characters and controls become "_". Trailing dots and spaces go.
// Empty, "." and ".." become "download", and reserved device names get a leading "_". A bidi
// override or a lone surrogate is replaced as well.
TEST(FileNames, SanitisedNamesAreOneSafeComponent) {
  struct Case {
    QString given;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"IMG_20250305_140709.jpg", "IMG_20250305_140709.jpg"},
      {"  Holiday photo  ", "Holiday photo"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"   ", "download"},
      {"a/b\\c", "a_b_c"},
      {"C:evil", "C_evil"},
      {"memos.boxwell::$DATA", "memos.boxwell__$DATA"},
      {"name\nwith\tcontrols\x7f", "name_with_controls_"},
      {"report.", "report"},
      {"report. . ", "report"},
      {"what?*<>|\"", "what______"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {".hidden", ".hidden"},
      {QString::fromUtf8("사진 \u202Egpj.exe"), QString::fromUtf8("사진 _gpj.exe")},
      {QString("a") + QChar(0xDC00) + "b", "a_b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathService::sanitizeFileName(c.given), c.expected) << c.given.toStdString();
    EXPECT_TRUE(PathService::isSafeFileName(PathService::sanitizeFileName(c.given))) << c.given.toStdString();
    // A name is safe exactly when sanitizing leaves it unchanged.
    EXPECT_EQ(PathService::isSafeFileName(c.given), c.given == c.expected) << c.given.toStdString();
  }
  // A name typed apart from the extension it keeps.
  EXPECT_EQ(PathService::sanitizeFileName("..", ".jpg"), "download.jpg");
  // The extension is sanitized separately and joined with one dot. An extension that sanitizes to
  // nothing, like ".", adds nothing.
  EXPECT_EQ(PathService::sanitizeFileName("a/b", "./../x"), "a_b._.._x");
  EXPECT_EQ(PathService::sanitizeFileName("photo", "png"), "photo.png");
  EXPECT_EQ(PathService::sanitizeFileName("photo", "."), "photo");
}

TEST(FileNames, LongNamesAreCutWithinTheByteLimitKeepingTheExtension) {
  // 300 × 3 bytes plus ".png" is 904 bytes. The stem is cut so the whole name lands between 251
  // and 255 bytes, with ".png" kept.
  const QString hangul = QString(300, QChar(0xD55C)) + ".png";  // 3 bytes each in UTF-8
  const QString cut = PathService::sanitizeFileName(hangul);
  EXPECT_LE(cut.toUtf8().size(), 255);
  EXPECT_GT(cut.toUtf8().size(), 250);
  EXPECT_TRUE(cut.endsWith(".png"));
  EXPECT_TRUE(PathService::isSafeFileName(cut));
  EXPECT_FALSE(PathService::isSafeFileName(hangul));

  QString emoji;
  for (int i = 0; i < 100; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");  // 4 bytes, 2 units each
  // With a 30-byte limit, seven 4-byte emoji make 28 bytes and an eighth would reach 32. The cut
  // never leaves half a surrogate pair.
  const QString cutEmoji = PathService::sanitizeFileName(emoji, 30);
  EXPECT_EQ(cutEmoji.toUtf8().size(), 28);
  EXPECT_FALSE(cutEmoji.back().isHighSurrogate());
}

TEST(FileNames, CreateExclusiveNeverReplacesAndNumbersClashes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path();
  QTemporaryDir outside;
  const QString victim = outside.path() + "/victim.txt";
  {
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("original");
  }
  // The link takes the name "note (1).txt", so the next free name is "note (2).txt". The file
  // outside keeps its content.
  ASSERT_TRUE(QFile::link(victim, folder + "/note (1).txt"));  // a link in the way is never written through
  QFile first(folder + "/note.txt");
  ASSERT_TRUE(first.open(QIODevice::WriteOnly));
  first.write("keep me");
  first.close();

  QFile out;
  QString error;
  ASSERT_TRUE(PathService::createExclusive(folder, "note.txt", &out, &error)) << error.toStdString();
  EXPECT_EQ(QFileInfo(out.fileName()).fileName(), "note (2).txt");
  // The new file is created without group or other read permission.
  EXPECT_EQ(QFileInfo(out.fileName()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
  out.write("new");
  out.close();
  QFile v(victim);
  ASSERT_TRUE(v.open(QIODevice::ReadOnly));
  EXPECT_EQ(v.readAll(), "original");

  // The number still fits when the name is at the byte limit.
  const QString longName = QString(251, 'x') + ".txt";
  ASSERT_TRUE(PathService::isSafeFileName(longName));
  QFile a, b;
  ASSERT_TRUE(PathService::createExclusive(folder, longName, &a));
  ASSERT_TRUE(PathService::createExclusive(folder, longName, &b, &error)) << error.toStdString();
  EXPECT_LE(QFileInfo(b.fileName()).fileName().toUtf8().size(), 255);
  EXPECT_TRUE(QFileInfo(b.fileName()).fileName().endsWith(" (1).txt"));

  QFile bad;
  // A name containing a separator is refused, and nothing is created in the parent folder.
  EXPECT_FALSE(PathService::createExclusive(folder, "../escape.txt", &bad, &error));
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(folder).absolutePath() + "/escape.txt"));
}

// With no base path, toAbsolute and resolveMedia throw logic_error, while tryResolveMedia only
// returns empty.
TEST(PathServiceInit, BeforeInitNothingResolves) {
  PathService::resetForTest();
  EXPECT_TRUE(PathService::basePath().isEmpty());
  EXPECT_THROW(PathService::toAbsolute("memo_images/a.png"), std::logic_error);
  EXPECT_THROW(PathService::resolveMedia(MediaKind::image, "memo_images/a.png"), std::logic_error);
  EXPECT_FALSE(PathService::tryResolveMedia(MediaKind::image, "memo_images/a.png"));
}

}  // namespace
