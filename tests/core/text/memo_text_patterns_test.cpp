#include "core/text/memo_text_patterns.h"

#include <gtest/gtest.h>

namespace {

using K = LinkSpan::Kind;

struct Piece {
  K kind;
  QString text;
};

// Spans as (kind, text); offsets are checked to tile the text separately.
std::vector<Piece> pieces(const QString& text) {
  std::vector<Piece> out;
  qsizetype p = 0;
  for (const LinkSpan& s : MemoTextPatterns::linkSpans(text)) {
    EXPECT_EQ(s.start, p) << "spans must tile the text";
    EXPECT_EQ(text.mid(s.start, s.end - s.start), s.text);
    p = s.end;
    out.push_back({s.kind, s.text});
  }
  EXPECT_EQ(p, text.size());
  return out;
}

std::string show(const std::vector<Piece>& ps) {
  std::string s;
  for (const auto& p : ps) {
    s += p.kind == K::url ? "U[" : p.kind == K::hashtag ? "H[" : "P[";
    s += p.text.toStdString() + "] ";
  }
  return s;
}

TEST(MemoTextPatterns, LinkSpanTable) {
  const QChar ideographicSpace(0x3000);
  const QChar nextLine(0x85);
  const QChar loneHigh(0xD800);
  struct Case {
    QString text;
    std::vector<Piece> want;
  };
  const Case cases[] = {
      // A fragment stays in the address; a separate hashtag is its own span.
      {"see https://example.com/page#section #tag",
       {{K::plain, "see "}, {K::url, "https://example.com/page#section"}, {K::plain, " "}, {K::hashtag, "#tag"}}},
      // Punctuation belongs to the hashtag; a lone number sign is no hashtag.
      {"#tag, next # alone", {{K::hashtag, "#tag,"}, {K::plain, " next # alone"}}},
      {"HTTPS://EXAMPLE.COM/X and hTtP://a.b", {{K::url, "HTTPS://EXAMPLE.COM/X"}, {K::plain, " and "}, {K::url, "hTtP://a.b"}}},
      // Stop characters end an address.
      {"go https://a.com/x\"quoted", {{K::plain, "go "}, {K::url, "https://a.com/x"}, {K::plain, "\"quoted"}}},
      {"[https://a.com/x]", {{K::plain, "["}, {K::url, "https://a.com/x"}, {K::plain, "]"}}},
      {"https://a.com/{x} http://b.com|c <http://d.e>",
       {{K::url, "https://a.com/"}, {K::plain, "{x} "}, {K::url, "http://b.com"}, {K::plain, "|c <"},
        {K::url, "http://d.e"}, {K::plain, ">"}}},
      // An address that begins inside a hashtag is not a link of its own.
      {"#taghttps://a.com x", {{K::hashtag, "#taghttps://a.com"}, {K::plain, " x"}}},
      // A hashtag that runs past the end of an address is dropped, the address kept.
      {"https://a.com/#f\"g", {{K::url, "https://a.com/#f"}, {K::plain, "\"g"}}},
      // Other schemes are plain text.
      {"ftp://a.com javascript:alert(1) file:///etc/passwd https://", {{K::plain, "ftp://a.com javascript:alert(1) file:///etc/passwd https://"}}},
      // ECMAScript blanks: U+3000 ends a match, U+0085 does not.
      {"https://a.com" + QString(ideographicSpace) + "#x",
       {{K::url, "https://a.com"}, {K::plain, QString(ideographicSpace)}, {K::hashtag, "#x"}}},
      {"#a" + QString(nextLine) + "b", {{K::hashtag, "#a" + QString(nextLine) + "b"}}},
      {QString::fromUtf8("#한국어 메모"), {{K::hashtag, QString::fromUtf8("#한국어")}, {K::plain, QString::fromUtf8(" 메모")}}},
      // An unpaired surrogate does not stop the matching around it.
      {"#a" + QString(loneHigh) + "b https://x.y",
       {{K::hashtag, "#a" + QString(loneHigh) + "b"}, {K::plain, " "}, {K::url, "https://x.y"}}},
      {"", {}},
      {"no links here", {{K::plain, "no links here"}}},
  };
  for (const Case& c : cases) {
    const auto got = pieces(c.text);
    EXPECT_EQ(show(got), show(c.want)) << c.text.toStdString();
  }
}

TEST(MemoTextPatterns, OnlyHttpAndHttpsOpen) {
  struct Case {
    QString text;
    bool opens;
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", true},
      {"HTTPS://EXAMPLE.COM/X", true},
      {"http://example.com", true},
      {"javascript:alert(1)", false},
      {"JavaScript://example.com/%0Aalert(1)", false},
      {"file:///etc/passwd", false},
      {"FILE://server/share", false},
      {"ftp://example.com", false},
      {"data:text/html,<b>x</b>", false},
      {"//example.com/x", false},
      {"https://exa mple.com", false},
      {"http://[::1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto u = MemoTextPatterns::openableUrl(c.text);
    EXPECT_EQ(u.has_value(), c.opens) << c.text.toStdString();
    if (u) {
      EXPECT_TRUE(u->scheme() == "http" || u->scheme() == "https");
    }
  }
}

TEST(MemoTextPatterns, SecuredPlaceholder) {
  struct Case {
    QString text;
    bool matches;
  };
  const Case cases[] = {
      {"a {{SECURED:0}} b", true},
      {"{{SECURED:12}}", true},
      {"{{secured:0}}", false},
      {"{{SECURED:}}", false},
      {"{{SECURED:" + QString(QChar(0x0663)) + "}}", false},  // Arabic-Indic three is no digit
      {"{{SECURED: 1}}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MemoTextPatterns::hasSecuredPlaceholder(c.text), c.matches) << c.text.toStdString();

  EXPECT_EQ(MemoTextPatterns::segmentIndex("007"), 7);
  EXPECT_EQ(MemoTextPatterns::segmentIndex("99999999999999999999"), std::nullopt);
}

}  // namespace
