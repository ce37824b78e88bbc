/*
 * Table-driven checks of the static MediaService helpers. They classify a file name, pick an icon
 * and a text flag from its extension, build download names from a rule and a fixed clock time, and
 * format sizes. Each FileNameTable row passes the name through kindOf and getFileExtension, then
 * feeds that extension to getFileIcon and isTextFile. A wrong extension therefore shows up in all
 * four columns. DownloadNames fixes "now" so the time-based names are reproducible.
 */
#include "core/media/media_service.h"

#include <gtest/gtest.h>

namespace {

using Kind = MediaService::Kind;
using Icon = MediaService::FileIcon;

struct NameCase {
  const char* name;
  Kind kind;
  const char* extension;  // getFileExtension
  Icon icon;              // getFileIcon of that extension
  bool text;              // isTextFile of that extension
};

class FileNameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTable, KindExtensionIconAndText) {
  const NameCase& c = GetParam();
  const QString name = QString::fromUtf8(c.name);
  EXPECT_EQ(MediaService::kindOf(name), c.kind) << c.name;
  const QString ext = MediaService::getFileExtension(name);
  EXPECT_EQ(ext.toStdString(), c.extension) << c.name;
  EXPECT_EQ(MediaService::getFileIcon(ext), c.icon) << c.name;
  EXPECT_EQ(MediaService::isTextFile(ext), c.text) << c.name;
}

// The rows pin down the extension rule: only the part after the last slash or backslash counts,
// the last dot wins, and the result is lower-cased with its dot. A name whose only dot is its
// first character has no extension. ".tif" stays a plain file while ".tiff" is an image. Only txt,
// md, csv and json are text, so xlsx shares the table icon with csv but is not text.
INSTANTIATE_TEST_SUITE_P(
    Table, FileNameTable,
    ::testing::Values(
        NameCase{"photo.JPG", Kind::image, ".jpg", Icon::other, false},
        NameCase{"a.svg", Kind::image, ".svg", Icon::other, false},
        NameCase{"image.tif", Kind::file, ".tif", Icon::other, false},
        NameCase{"image.tiff", Kind::image, ".tiff", Icon::other, false},
        NameCase{"clip.MOV", Kind::video, ".mov", Icon::other, false},
        NameCase{"x.m4v", Kind::video, ".m4v", Icon::other, false},
        NameCase{"song.opus", Kind::audio, ".opus", Icon::other, false},
        NameCase{"a.wma", Kind::audio, ".wma", Icon::other, false},
        NameCase{"notes.txt", Kind::file, ".txt", Icon::text, true},
        NameCase{"data.csv", Kind::file, ".csv", Icon::table, true},
        NameCase{"r.MD", Kind::file, ".md", Icon::text, true},
        NameCase{"README", Kind::file, "", Icon::other, false},
        NameCase{".hidden", Kind::file, "", Icon::other, false},
        NameCase{".hidden.png", Kind::image, ".png", Icon::other, false},
        NameCase{"backup.tar.gz", Kind::file, ".gz", Icon::compressed, false},
        NameCase{"C:\\x\\Report.PDF", Kind::file, ".pdf", Icon::pdf, false},
        NameCase{"C:\\x\\README", Kind::file, "", Icon::other, false},
        NameCase{"dir.v1/README", Kind::file, "", Icon::other, false},
        NameCase{"memo_images\\1_a.webp", Kind::image, ".webp", Icon::other, false},
        NameCase{"a.hwp", Kind::file, ".hwp", Icon::document, false},
        NameCase{"a.pptx", Kind::file, ".pptx", Icon::slides, false},
        NameCase{"a.xlsx", Kind::file, ".xlsx", Icon::table, false},
        NameCase{"a.docx", Kind::file, ".docx", Icon::document, false},
        NameCase{"a.json", Kind::file, ".json", Icon::text, true}));

// Both helpers take a bare extension with any number of leading dots in any case, and an empty
// extension is not text.
TEST(FileIcon, IgnoresDotsAndCase) {
  EXPECT_EQ(MediaService::getFileIcon(QStringLiteral("PDF")), Icon::pdf);
  EXPECT_EQ(MediaService::getFileIcon(QStringLiteral("..Zip")), Icon::compressed);
  EXPECT_TRUE(MediaService::isTextFile(QStringLiteral("TXT")));
  EXPECT_FALSE(MediaService::isTextFile(QString()));
}

struct DownloadCase {
  const char* rule;
  const char* kind;
  const char* path;
  const char* name;
};

class DownloadNames : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadNames, MatchesTable) {
  const DownloadCase& c = GetParam();
  const DateTime now = DateTime::local(2025, 3, 5, 14, 7, 9);
  EXPECT_EQ(MediaService::generateDownloadName(QString::fromUtf8(c.kind), QString::fromUtf8(c.path),
                                               QString::fromUtf8(c.rule), QStringLiteral("Trip"), now)
                .toStdString(),
            c.name);
}

// Under "original", the directory (either separator), the last extension and a leading run of
// digits with its first underscore are dropped. So "12_34_x.txt" keeps "34_x", and "123.jpg",
// having no underscore, keeps "123". "custom" puts the given prefix where the kind prefix would
// go. "date" upper-cases the kind, and an unknown rule falls back to the date form. Both timed
// forms append the time as yyyyMMdd_HHmmss.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadNames,
    ::testing::Values(
        DownloadCase{"original", "img", "memo_images\\1741180029120_Holiday.photo.jpg", "Holiday.photo"},
        DownloadCase{"original", "img", "/data/memo_images/1741180029120_Holiday.photo.jpg", "Holiday.photo"},
        DownloadCase{"original", "file", ".hidden", ".hidden"},
        DownloadCase{"original", "img", "123.jpg", "123"},
        DownloadCase{"original", "file", "12_34_x.txt", "34_x"},
        DownloadCase{"original", "file", "files/1_README", "README"},
        DownloadCase{"custom", "vid", "videos/1_a.mp4", "Trip_20250305_140709"},
        DownloadCase{"date", "img", "x", "IMG_20250305_140709"},
        DownloadCase{"date", "vid", "x", "VID_20250305_140709"},
        DownloadCase{"date", "aud", "x", "AUD_20250305_140709"},
        DownloadCase{"date", "file", "x", "FILE_20250305_140709"},
        DownloadCase{"date", "doc", "x", "DOC_20250305_140709"},
        DownloadCase{"whatever", "img", "x", "IMG_20250305_140709"}));

// 1280 bytes is 1.25 KB, which rounds half up to 1.3. 1073741823 is one byte under 1024 MB, so it
// stays in MB and rounds to 1024.0.
TEST(FormatFileSize, UsesTheHalfUpFormatter) {
  EXPECT_EQ(MediaService::formatFileSize(1280), QStringLiteral("1.3 KB"));
  EXPECT_EQ(MediaService::formatFileSize(1073741823), QStringLiteral("1024.0 MB"));
}

}  // namespace
