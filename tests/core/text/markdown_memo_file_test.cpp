// test-main: core
#include "core/text/markdown_memo_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/store/path_service.h"

// A title is taken only when the first non-empty line is a heading of one to six number signs
// followed by a space. Trailing spaces are trimmed from it. Otherwise the fallback title is used
// and the body is the text unchanged.
TEST(MarkdownMemoFile, TitleComesFromTheFirstNonEmptyLineWhenItIsAHeading) {
  struct Case {
    QString text, title, body;
  };
  const Case cases[] = {
      {"## Plan\n\nsteps", "Plan", "steps"},
      {"\n\n# Trip  \n\n\n- a", "Trip", "- a"},  // one empty line after the heading goes, leading blanks too
      {"# Only", "Only", ""},
      {"Intro line\n# Later", "Document", "Intro line\n# Later"},
      {"#hashtag not a heading", "Document", "#hashtag not a heading"},
      {"####### seven", "Document", "####### seven"},
      {"", "Document", ""},
  };
  for (const Case& c : cases) {
    const MarkdownMemoFile::Split s = MarkdownMemoFile::splitTitle(c.text, QStringLiteral("Document"));
    EXPECT_EQ(s.title, c.title) << c.text.toStdString();
    EXPECT_EQ(s.body, c.body) << c.text.toStdString();
  }
}

TEST(MarkdownMemoFile, PrependTitleAndExportName) {
  // prependTitle drops leading blank space from the body and puts one blank line after the
  // heading. A blank or empty body leaves just the heading line.
  EXPECT_EQ(MarkdownMemoFile::prependTitle(QStringLiteral("\n\n  body"), QStringLiteral("T")), QStringLiteral("# T\n\nbody"));
  EXPECT_EQ(MarkdownMemoFile::prependTitle(QStringLiteral(" \n"), QStringLiteral("T")), QStringLiteral("# T\n"));
  EXPECT_EQ(MarkdownMemoFile::prependTitle(QString(), QStringLiteral("Document")), QStringLiteral("# Document\n"));
  // Each of / : * ? " < > | and backslash becomes an underscore, and ".md" is appended.
  EXPECT_EQ(MarkdownMemoFile::exportFileName(QStringLiteral("a/b:c*?\"<>|\\")), QStringLiteral("a_b_c_______.md"));
}

// checkedPath resolves a relative path against the base path. It accepts a regular or
// not-yet-existing .md file directly inside md_files, and also the absolute form of such a path.
// It throws Error for another extension, a path leaving md_files, a directory or symlink that ends
// in .md, a bare ".md" name, a colon in the name, and the folder itself.
TEST(MarkdownMemoFile, OnlyRegularMdFilesInsideMdFilesPass) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The base path is process-wide state, so it is set before any check and reset at the end of the
  // test.
  PathService::initWithBasePath(dir.path());
  // mkpath creates a directory named sub.md, so the name alone cannot pass the check.
  QDir(dir.path()).mkpath(QStringLiteral("md_files/sub.md"));
  QDir(dir.path()).mkpath(QStringLiteral("other"));
  QFile f(dir.filePath(QStringLiteral("md_files/a.md")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  QFile::link(dir.filePath(QStringLiteral("other")), dir.filePath(QStringLiteral("md_files/link.md")));

  for (const char* ok : {"md_files/a.md", "md_files/new.md"}) {
    EXPECT_EQ(MarkdownMemoFile::checkedPath(QString::fromLatin1(ok)), dir.filePath(QString::fromLatin1(ok))) << ok;
  }
  EXPECT_NO_THROW(MarkdownMemoFile::checkedPath(dir.filePath(QStringLiteral("md_files/a.md"))));
  for (const char* bad : {"md_files/a.txt", "md_files/../memos.boxwell", "other/x.md", "md_files/sub.md",
                          "md_files/link.md", "../outside/md_files/x.md", "/etc/passwd", "md_files/a.md:x.md",
                          "md_files/.md", "md_files"}) {
    EXPECT_THROW(MarkdownMemoFile::checkedPath(QString::fromLatin1(bad)), MarkdownMemoFile::Error) << bad;
  }
  PathService::resetForTest();
}

// loadNow refuses undecodable bytes with kind notUtf8 instead of substituting replacement
// characters.
TEST(MarkdownMemoFile, InvalidUtf8IsRefusedNotReplaced) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("x.md"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("# T\n\nbad \xff\xfe byte");
  f.close();
  try {
    MarkdownMemoFile::loadNow(path, QStringLiteral("Document"));
    ADD_FAILURE() << "no error";
  } catch (const MarkdownMemoFile::Error& e) {
    EXPECT_EQ(e.kind(), MarkdownMemoFile::Error::Kind::notUtf8);
  }
  // decodeUtf8 drops the bytes before the number sign from the result.
  EXPECT_EQ(MarkdownMemoFile::decodeUtf8(QByteArray("\xef\xbb\xbf# \xed\x95\x9c")), QStringLiteral("# 한"));
  // A missing file is an empty document, not an error.
  const MarkdownMemoFile::Loaded missing = MarkdownMemoFile::loadNow(dir.filePath(QStringLiteral("none.md")), QStringLiteral("Doc"));
  EXPECT_FALSE(missing.exists);
  EXPECT_EQ(missing.title, QStringLiteral("Doc"));
  EXPECT_EQ(missing.document, BlockDocument::blank());
}
