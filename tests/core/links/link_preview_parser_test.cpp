/*
 * Checks LinkPreviewParser's functions that work on page text: HTML entity decoding against a
 * table, the Open Graph precedence and tag-shape rules, preview extraction with image address
 * resolution and filtering, and body decoding by charset. A set of case-insensitive regular
 * expressions serves as the reference for what the tag scanners must find. Random pages stitched
 * from tricky pieces are run through both, and the two must agree on og tags, title and charset. A
 * separate test fills 2 MiB pages with repeated near-misses and calls resetStepsForTest before and
 * stepsForTest after the three scans, holding their work to a fixed multiple of the page length.
 */
#include "core/links/link_preview_parser.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <random>

#include "core/text/ecma_text.h"

namespace {

std::string str(const std::optional<QString>& v) { return v ? v->toStdString() : "<none>"; }

struct EntityCase {
  const char* in;
  const char* out;  // nullptr: the text names no character (an error)
};

class DecodeEntities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(DecodeEntities, MatchesTable) {
  const auto out = LinkPreviewParser::decodeHtmlEntities(QString::fromUtf8(GetParam().in));
  // A null expected output means decoding must fail as a whole and return no string.
  if (!GetParam().out) {
    EXPECT_FALSE(out) << GetParam().in;
  } else {
    EXPECT_EQ(str(out), GetParam().out) << GetParam().in;
  }
}

// Worked rows: "&#x41;&#66;&AMP;&foo;" gives A, B, then & for the upper-case name, while the
// unknown &foo; stays as written; "&#X41;" with an upper-case X is not read as a reference;
// &#x10FFFF; is the last code point accepted and &#x110000; one past it fails; "&amp;amp;" is
// decoded once only, leaving "&amp;".
INSTANTIATE_TEST_SUITE_P(
    Table, DecodeEntities,
    ::testing::Values(
        EntityCase{"&#x41;&#66;&AMP;&foo;", "AB&&foo;"}, EntityCase{"&#X41;", "&#X41;"},
        EntityCase{"&lt;b&gt; &quot;q&quot; &apos;a&apos;", "<b> \"q\" 'a'"},
        EntityCase{"a&nbsp;b", "a\u00A0b"}, EntityCase{"&Nbsp;&LT;", "\u00A0<"},
        EntityCase{"&#x1F600;", "\U0001F600"}, EntityCase{"&#128512;", "\U0001F600"},
        EntityCase{"&#x10FFFF;", "\U0010FFFF"}, EntityCase{"&#0065;", "A"},
        EntityCase{"&#x110000;", nullptr}, EntityCase{"&#1114112;", nullptr},
        // Too large to read as a 64-bit number: left as written.
        EntityCase{"&#99999999999999999999;", "&#99999999999999999999;"},
        EntityCase{"&amp", "&amp"}, EntityCase{"&;", "&;"}, EntityCase{"&#;", "&#;"},
        EntityCase{"&amp;amp;", "&amp;"}, EntityCase{"no refs", "no refs"}));

TEST(OgTags, PrecedenceOfTheTwoForms) {
  // Property first: the later tag wins.
  auto tags = LinkPreviewParser::parseOgTags(QStringLiteral(
      R"(<meta property="og:title" content="A"><meta property='og:title' content='B'>)"));
  EXPECT_EQ(tags.value(QStringLiteral("title")), QStringLiteral("B"));
  // Content first: the first tag wins.
  tags = LinkPreviewParser::parseOgTags(QStringLiteral(
      R"(<meta content="A" property="og:title"><meta content="B" property="og:title">)"));
  EXPECT_EQ(tags.value(QStringLiteral("title")), QStringLiteral("A"));
  // A property-first tag beats a content-first tag wherever they stand.
  tags = LinkPreviewParser::parseOgTags(QStringLiteral(
      R"(<meta content="early" property="og:title"><META PROPERTY="OG:title" CONTENT="late">)"));
  // Tag and attribute names and the og: prefix match in any case, and a forward match beats an
  // earlier reverse one.
  EXPECT_EQ(tags.value(QStringLiteral("title")), QStringLiteral("late"));
}

TEST(OgTags, WhatTheTagShapeAllows) {
  const auto tags = LinkPreviewParser::parseOgTags(QStringLiteral(
      "<meta property=\"og:image:width\" content=\"300\">"
      "<meta property=\"og:Title\" content=\"Cap\">"
      "<meta\tproperty=\"og:site_name\"\ncontent=\"Site\">"
      "<meta property=\"og:description\" content=\"it's\">"
      "<metaproperty=\"og:type\" content=\"none\">"));
  // og:image:width stores nothing: the name may hold only letters, digits and underscores, and the
  // closing quote must follow it directly.
  EXPECT_FALSE(tags.contains(QStringLiteral("image")));
  // The key keeps the case it was written in, so "Title" and "title" are different keys.
  EXPECT_EQ(tags.value(QStringLiteral("Title")), QStringLiteral("Cap"));
  EXPECT_FALSE(tags.contains(QStringLiteral("title")));
  // Tab and newline separate the attributes just as a space does.
  EXPECT_EQ(tags.value(QStringLiteral("site_name")), QStringLiteral("Site"));
  // "<metaproperty" has no space after <meta, so it is no meta tag.
  EXPECT_FALSE(tags.contains(QStringLiteral("type")));
  // A quote of either kind ends the content.
  EXPECT_EQ(tags.value(QStringLiteral("description")), QStringLiteral("it"));
}

// The patterns the scanner replaces, as the reference for what it must find (fine on small pages;
// quadratic on hostile ones). Case-insensitive ASCII literals are spelled as two-letter classes.
QString ci(const char* literal) {
  // Each letter becomes a bracket pair of both cases and anything else is copied, so ci("<meta")
  // gives "<[mM][eE][tT][aA]".
  QString out;
  for (const char* p = literal; *p; ++p) {
    const QChar c = QLatin1Char(*p);
    out += c.isLetter() ? QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']') : QString(c);
  }
  return out;
}
const QString& sp() {
  // The space class comes from EcmaText::kSpaceClass, the same module whose trim is applied to
  // titles below.
  static const QString s = QString::fromLatin1(EcmaText::kSpaceClass);
  return s;
}
const QRegularExpression& refForward() {
  // Property before content: group 1 is the og name, group 2 the content, which may contain
  // neither quote kind.
  static const QRegularExpression re(ci("<meta") + "[" + sp() + "]+[^>]*" + ci("property=") + "[\"']" + ci("og:") +
                                     "([A-Za-z0-9_]+)[\"'][^>]*" + ci("content=") + "[\"']([^\"']*)[\"']");
  return re;
}
const QRegularExpression& refReverse() {
  // Content before property: the groups are swapped, group 1 the content and group 2 the name.
  static const QRegularExpression re(ci("<meta") + "[" + sp() + "]+[^>]*" + ci("content=") + "[\"']([^\"']*)[\"'][^>]*" +
                                     ci("property=") + "[\"']" + ci("og:") + "([A-Za-z0-9_]+)[\"']");
  return re;
}
const QRegularExpression& refTitle() {
  // [^<]+ needs at least one character and no '<', so an empty title or one holding a tag is no
  // match.
  static const QRegularExpression re(ci("<title") + "[^>]*>([^<]+)" + ci("</title>"));
  return re;
}
const QRegularExpression& refCharset() {
  // The value after charset= may be quoted or bare and stops at a quote, a space, ';' or '>'.
  static const QRegularExpression re(ci("<meta") + "[^>]*" + ci("charset=") + "[\"']?([^\"'" + sp() + ";>]+)");
  return re;
}
const QRegularExpression& refContentCharset() {
  // The http-equiv form: charset= inside a quoted content value, ending at a quote, a space or
  // ';'.
  static const QRegularExpression re(ci("<meta") + "[^>]*" + ci("content=") + "[\"'][^\"']*" + ci("charset=") + "([^\"'" +
                                     sp() + ";]+)");
  return re;
}

QHash<QString, QString> refOgTags(const QString& html) {
  // Forward matches go in first, each later one overwriting; reverse matches only fill names still
  // missing, the same precedence the OgTags tests pin down.
  QHash<QString, QString> tags;
  for (auto it = refForward().globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    tags.insert(m.captured(1), m.captured(2));
  }
  for (auto it = refReverse().globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (!tags.contains(m.captured(2))) tags.insert(m.captured(2), m.captured(1));
  }
  return tags;
}

// Sorted "key=value" lines joined by " | ", so hash order cannot make equal maps compare unequal.
std::string dump(const QHash<QString, QString>& tags) {
  QStringList out;
  for (auto it = tags.begin(); it != tags.end(); ++it) out << it.key() + "=" + it.value();
  out.sort();
  return out.join(" | ").toStdString();
}

TEST(TagScanner, FindsWhatThePatternsFindOnRandomPages) {
  // Pages stitched from the pieces the patterns care about, so that near-misses, nested starts,
  // values running past ">" and both quote kinds all come up often.
  const QStringList pieces = {"<meta", "<META", " ", "\t", "\n", "\u3000", "property=", "PROPERTY=", "content=",
                              "Content=", "\"", "'", "og:", "OG:", "title", "image", "a_1", ":w", ">", "<", "=",
                              "x y", "charset=", "utf-8", "EUC-KR", ";", "<title", "</title>", "</TITLE>", "<metax",
                              "<titles>", "&amp;", "\u00e9", "<meta property=\"og:t\" ", "property='og:d' ",
                              "content=\"v1\" ", "content='v2' ", "<meta content=\"v3\" ", "property=\"og:t\"",
                              "charset='x1' ", "content=\"text/html; charset=x2\""};
  // A fixed seed makes every page reproducible, and the ASSERTs stop at the first disagreement and
  // print that page.
  std::mt19937 random(20260316);
  for (int round = 0; round < 30000; ++round) {
    QString page;
    // Zero to 23 pieces per page, so the empty page is tried too.
    const int length = int(random() % 24);
    for (int i = 0; i < length; ++i) page += pieces[random() % pieces.size()];
    ASSERT_EQ(dump(LinkPreviewParser::parseOgTags(page)), dump(refOgTags(page))) << page.toStdString();

    const auto title = refTitle().match(page);
    const auto scanned = LinkPreviewParser::parseTitleTag(page);
    ASSERT_EQ(scanned.has_value(), title.hasMatch()) << page.toStdString();
    if (scanned) {
      // The scanner's title equals the reference capture after EcmaText::trim, with entities left
      // undecoded.
      ASSERT_EQ(*scanned, EcmaText::trim(title.captured(1))) << page.toStdString();
    }

    // The meta charset= form is tried first and the content form only when it finds nothing; the
    // scanner must return the same name lower-cased, or an empty string when neither matches.
    QString charset = refCharset().match(page).captured(1);
    if (charset.isEmpty()) charset = refContentCharset().match(page).captured(1);
    ASSERT_EQ(LinkPreviewParser::declaredCharset(page), charset.toLower()) << page.toStdString();
  }
}

TEST(TagScanner, HostilePagesTakeLinearWork) {
  // Each page is 2 MiB of repeated near-misses; a backtracking pattern needs work growing with the
  // square of the length (about 10^11 steps here), the scanner a small multiple of the length.
  const qsizetype size = 2 * 1024 * 1024;
  // Each unit opens a tag that never completes a pattern, so a backtracking search would restart
  // at every copy and scan ahead over the rest of the page.
  const QStringList units = {"<meta property=\"og:a\" ", "<meta content=\"a\" ", "<meta charset=", "<title<title",
                             "<meta content='x' property='og:", "<meta property='og:a' content='x' <"};
  for (const QString& unit : units) {
    QString page;
    // The page ends at or just past 2 MiB, overshooting by less than one unit.
    page.reserve(size + unit.size());
    while (page.size() < size) page += unit;
    LinkPreviewParser::resetStepsForTest();
    LinkPreviewParser::parseOgTags(page);
    LinkPreviewParser::parseTitleTag(page);
    LinkPreviewParser::declaredCharset(page);
    // 40 times 2 MiB is 83,886,080 steps, far below the quadratic count.
    EXPECT_LT(LinkPreviewParser::stepsForTest(), 40 * size) << unit.toStdString();
  }
}

struct ExtractCase {
  const char* url;
  const char* html;
  const char* title;
  const char* description;
  const char* image;
};

class Extract : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(Extract, MatchesTable) {
  const ExtractCase& c = GetParam();
  // The domain is passed in rather than derived, so every row expects "d" back.
  const auto data = LinkPreviewParser::extractPreviewData(QString::fromUtf8(c.url), QStringLiteral("d"),
                                                          QString::fromUtf8(c.html));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->url, QString::fromUtf8(c.url));
  EXPECT_EQ(data->domain, QStringLiteral("d"));
  EXPECT_EQ(str(data->title), c.title);
  EXPECT_EQ(str(data->description), c.description);
  EXPECT_EQ(str(data->imageUrl), c.image);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Extract,
    ::testing::Values(
        ExtractCase{"https://a.com/p", "<title>\n  Hello &amp; bye \u3000</title>", "Hello & bye",
                    "<none>", "<none>"},
        ExtractCase{"https://a.com/p", "<title> x </title><meta property=\"og:title\" content=\" og \">",
                    " og ", "<none>", "<none>"},
        ExtractCase{"https://a.com/p",
                    "<meta property=\"og:description\" content=\"d &lt;1&gt;\">"
                    "<meta property=\"og:image\" content=\"//cdn.a.com/i.png\">",
                    "<none>", "d <1>", "https://cdn.a.com/i.png"},
        ExtractCase{"http://a.com:8080/p", "<meta property=\"og:image\" content=\"/i.png\">", "<none>",
                    "<none>", "http://a.com/i.png"},
        ExtractCase{"https://a.com/p", "<meta property=\"og:image\" content=\"http://b.com/x.jpg?a=1&amp;b=2\">",
                    "<none>", "<none>", "http://b.com/x.jpg?a=1&b=2"},
        // Values that are no web address are never kept as an image to load.
        ExtractCase{"https://a.com/p", "<meta property=\"og:image\" content=\"img/i.png\">", "<none>",
                    "<none>", "<none>"},
        ExtractCase{"https://a.com/p", "<meta property=\"og:image\" content=\"javascript:alert(1)\">",
                    "<none>", "<none>", "<none>"},
        ExtractCase{"https://a.com/p", "<meta property=\"og:image\" content=\"data:image/png;base64,AA\">",
                    "<none>", "<none>", "<none>"},
        ExtractCase{"https://a.com/p", "<meta property=\"og:image\" content=\"file:///etc/passwd\">",
                    "<none>", "<none>", "<none>"},
        ExtractCase{"https://a.com/p", "<meta property=\"og:image\" content=\"httpx://a/b\">", "<none>",
                    "<none>", "<none>"},
        ExtractCase{"https://a.com/p", "<meta property=\"og:image\" content=\"http:nohost\">", "<none>",
                    "<none>", "<none>"},
        ExtractCase{"https://a.com/p", "<p>nothing</p>", "<none>", "<none>", "<none>"}));

TEST(Extract, ACodePointBeyondUnicodeFailsTheWholePage) {
  // One out-of-range reference fails the whole extraction, not just the field it sits in.
  EXPECT_FALSE(LinkPreviewParser::extractPreviewData(
      QStringLiteral("https://a.com"), QStringLiteral("a.com"),
      QStringLiteral("<meta property=\"og:description\" content=\"&#x110000;\">")));
}

struct BodyCase {
  QByteArray body;
  QByteArray contentType;
  QString text;
};

// The rules shown: UTF-8 is the default, with bad bytes becoming U+FFFD; a header charset other
// than UTF-8 is ignored; the page's windows-1252 declaration is not followed; and a header naming
// UTF-8 overrides the page's own declaration.
TEST(DecodeBody, CharsetRules) {
  const QByteArray euckrHello("\xC7\xD1\xB1\xDB", 4);  // the two syllables of "Korean"
  const QByteArray latin1Page = "<meta charset=\"euc-kr\">" + euckrHello;
  const QList<BodyCase> cases = {
      {QByteArray("caf\xC3\xA9"), "text/html; charset=UTF-8", QStringLiteral("caf\u00E9")},
      {QByteArray("bad\xFF"), "text/html; charset=utf8", QStringLiteral("bad\uFFFD")},
      {QByteArray("caf\xC3\xA9"), "", QStringLiteral("caf\u00E9")},
      // A charset named only in the header (other than UTF-8) changes nothing.
      {QByteArray("caf\xC3\xA9"), "text/html; charset=iso-8859-1", QStringLiteral("caf\u00E9")},
      {QByteArray("<meta charset=\"windows-1252\">\xE9"), "text/html",
       QStringLiteral("<meta charset=\"windows-1252\">\uFFFD")},
      // The header's UTF-8 wins over the page's declaration.
      {latin1Page, "text/html; charset=utf-8", QString::fromUtf8(latin1Page)},
  };
  for (const BodyCase& c : cases)
    EXPECT_EQ(LinkPreviewParser::decodeBody(c.body, c.contentType), c.text) << c.body.toStdString();

  // Declared EUC-KR, in either meta form: decoded as Korean where the codec exists, else one
  // byte per character.
  for (const QByteArray& page :
       {latin1Page, QByteArray("<META http-equiv=\"Content-Type\" content=\"text/html; charset=EUCKR\">") + euckrHello}) {
    const QString text = LinkPreviewParser::decodeBody(page, "text/html");
    const bool korean = text.endsWith(QStringLiteral("\uD55C\uAE00"));
    const bool latin1 = text.endsWith(QString::fromLatin1(euckrHello));
    EXPECT_TRUE(korean || latin1) << text.toStdString();
  }
}

}  // namespace
