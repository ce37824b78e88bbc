/*
 * Tests ComposerTextListeners in two layers. Table tests call its static rules directly:
 * replaceArrow turns a typed arrow pair before the caret into one arrow character, findUrlChips
 * lists URLs offered as link cards, rangesToSecure finds text of enabled sensitive categories, and
 * removeUrlForLinkCard deletes a URL while moving the secured ranges. The Listeners fixture then
 * attaches an instance to a SecureTextEditingController, where each setValue runs the rules
 * together, and it checks user securing, unsecuring, chip dismissal and link-card conversion. A
 * range is a start and an end, with the end excluded.
 */
#include "core/composer/composer_text_listeners.h"

#include <gtest/gtest.h>

#include "core/composer/secure_text_editing_controller.h"
#include "support/sensitive_samples.h"

namespace {

using R = TextRange;
using C = SensitiveCategory;

// 19 characters long, so after "card " it occupies R(5, 24).
const QString kCard = QStringLiteral("1234-5678-9012-3456");

// --- Arrows ---

struct ArrowCase {
  const char* name;
  QString text;
  R selection;
  std::optional<QString> expectedText;  // none: the rule does not apply
  // Read only when expectedText is set; the caret then collapses at this position.
  qsizetype expectedCaret = -1;
};

void PrintTo(const ArrowCase& c, std::ostream* os) { *os << c.name; }

class ArrowTable : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(ArrowTable, ReplacesThePairBeforeTheCaret) {
  const ArrowCase& c = GetParam();
  const auto got = ComposerTextListeners::replaceArrow(TextEditingValue{c.text, c.selection, R(-1, -1)});
  if (!c.expectedText) {
    // gtest evaluates this message only when the expectation fails, which is when got holds a
    // value.
    EXPECT_FALSE(got.has_value()) << got->text.toStdString();
    return;
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, *c.expectedText);
  // Two characters become one, so a caret at 3 after "a->" ends at 2.
  EXPECT_EQ(got->selection, R(c.expectedCaret, c.expectedCaret));
}

INSTANTIATE_TEST_SUITE_P(
    Arrows, ArrowTable,
    ::testing::Values(
        ArrowCase{"right arrow", "a->", R(3, 3), QString::fromUtf16(u"a\u2192"), 2},
        ArrowCase{"double arrow", "=>", R(2, 2), QString::fromUtf16(u"\u21D2"), 1},
        ArrowCase{"left arrow mid text", "x<-y", R(3, 3), QString::fromUtf16(u"x\u2190y"), 2},
        ArrowCase{"pasted pair, caret placed after it", "a->b", R(3, 3), QString::fromUtf16(u"a\u2192b"), 2},
        ArrowCase{"caret not after a pair", "a->b", R(4, 4), std::nullopt},
        ArrowCase{"not a pair of the table", "a>-", R(3, 3), std::nullopt},
        ArrowCase{"a selection, not a caret", "a->", R(1, 3), std::nullopt},
        ArrowCase{"caret before two characters", "-", R(1, 1), std::nullopt},
        ArrowCase{"caret outside the text", "->", R(5, 5), std::nullopt},
        ArrowCase{"inside a URL", "http://x.com/a->", R(16, 16), std::nullopt},
        ArrowCase{"a line break is no blank", "https://x.com\n->", R(16, 16), std::nullopt},
        ArrowCase{"after a blank that follows a URL", "https://x.com ->", R(16, 16),
                  QString::fromUtf16(u"https://x.com \u2192"), 15},
        ArrowCase{"double arrow after a URL and a blank", "see http://a.b =>", R(17, 17),
                  QString::fromUtf16(u"see http://a.b \u21D2"), 16},
        ArrowCase{"only the last scheme counts", "http://a b http://c->", R(21, 21), std::nullopt}));

// --- URL chips ---

struct UrlCase {
  const char* name;
  QString text;
  QList<R> secured;
  QStringList linkCards;
  QStringList expected;
};

void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class UrlTable : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTable, OffersTheExpectedChips) {
  const UrlCase& c = GetParam();
  EXPECT_EQ(ComposerTextListeners::findUrlChips(c.text, c.secured, c.linkCards), c.expected);
}

// A URL starts at an http or https scheme in any case and runs up to white space or one of < > | "
// { }; a closing parenthesis stays in it, and a bare scheme is no URL. Results are in text order,
// without repeats or link-card URLs. An occurrence that touches any secured range, in any order of
// ranges, is skipped, but a later plain occurrence of the same URL still counts.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlTable,
    ::testing::Values(
        UrlCase{"two URLs in text order", "see https://a.com and http://b.org/x.", {}, {},
                {"https://a.com", "http://b.org/x."}},
        UrlCase{"scheme in any case", "HTTPS://A.com/Q", {}, {}, {"HTTPS://A.com/Q"}},
        UrlCase{"a repeated URL counts once", "http://a.b x http://c.d http://a.b", {}, {}, {"http://a.b", "http://c.d"}},
        UrlCase{"link cards are left out", "http://a.b http://c.d", {}, {"http://a.b"}, {"http://c.d"}},
        UrlCase{"stops at the excluded characters", "<https://a.com>|https://b.com\"q\" https://c.com{x}", {}, {},
                {"https://a.com", "https://b.com", "https://c.com"}},
        UrlCase{"closing parenthesis belongs to the URL", "(https://a.com)", {}, {}, {"https://a.com)"}},
        UrlCase{"ECMAScript white space ends a URL", QString::fromUtf16(u"https://a.com\u3000b"), {}, {},
                {"https://a.com"}},
        UrlCase{"other schemes and bare schemes", "ftp://a.com https:// www.a.com", {}, {}, {}},
        UrlCase{"inside a secured range", "x https://a.com/t0ken y", {R(0, 20)}, {}, {}},
        UrlCase{"a secured range reaching into the URL", "https://a.com/?u=1234 z", {R(17, 21)}, {}, {}},
        UrlCase{"secured text elsewhere", "pin 1234 https://a.com", {R(4, 8)}, {}, {"https://a.com"}},
        UrlCase{"secured once, plain later", "https://a.com https://a.com", {R(0, 13)}, {}, {"https://a.com"}},
        UrlCase{"unsorted secured ranges", "https://a.com https://b.com", {R(14, 27), R(0, 2)}, {}, {}}));

// --- Automatic securing ---

struct SecureCase {
  const char* name;
  QString text;
  SensitiveCategorySet enabled;
  QList<R> secured;
  QSet<QString> unsecured;
  QList<R> expected;
};

void PrintTo(const SecureCase& c, std::ostream* os) { *os << c.name; }

class SecureTable : public ::testing::TestWithParam<SecureCase> {};

TEST_P(SecureTable, MarksTheExpectedRanges) {
  const SecureCase& c = GetParam();
  EXPECT_EQ(ComposerTextListeners::rangesToSecure(c.text, c.enabled, c.secured, c.unsecured), c.expected);
}

// The result holds only ranges to add: a match that is fully secured gives nothing, a partly
// secured one gives its whole range, and a match whose exact text is in the unsecured set is
// skipped wherever it appears, while a different number is still secured.
INSTANTIATE_TEST_SUITE_P(
    Secure, SecureTable,
    ::testing::Values(
        SecureCase{"an enabled category", "card " + kCard, {C::cardNumber}, {}, {}, {R(5, 24)}},
        SecureCase{"two matches", kCard + " a@b.co", {C::cardNumber, C::email}, {}, {}, {R(0, 19), R(20, 26)}},
        SecureCase{"a disabled category", "mail a@b.co", {C::cardNumber}, {}, {}, {}},
        SecureCase{"nothing enabled", "card " + kCard, {}, {}, {}, {}},
        SecureCase{"already secured", "card " + kCard, {C::cardNumber}, {R(5, 24)}, {}, {}},
        SecureCase{"a longer match widens a secured part of it", "card " + kCard, {C::cardNumber}, {R(5, 17)}, {},
                   {R(5, 24)}},
        SecureCase{"un-secured text, everywhere", kCard + " " + kCard, {C::cardNumber}, {}, {kCard}, {}},
        SecureCase{"un-secured text is exact", kCard + " 1111-2222-3333-4444", {C::cardNumber}, {}, {kCard},
                   {R(20, 39)}}));

// --- Link cards: secured ranges through the edit ---

struct LinkCase {
  const char* name;
  QString text;
  QList<R> secured;
  QString url;
  std::optional<QString> expectedText;  // none: no occurrence outside secured text
  QList<R> expectedRanges;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkCardTable : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkCardTable, MapsEverySecuredRange) {
  const LinkCase& c = GetParam();
  const auto got = ComposerTextListeners::removeUrlForLinkCard(c.text, c.secured, c.url);
  if (!c.expectedText) {
    EXPECT_FALSE(got.has_value());
    return;
  }
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->text, *c.expectedText);
  EXPECT_EQ(got->securedRanges, c.expectedRanges);
}

INSTANTIATE_TEST_SUITE_P(
    LinkCards, LinkCardTable,
    ::testing::Values(
        LinkCase{"ranges on both sides", "a https://x.com b", {R(0, 1), R(16, 17)}, "https://x.com", "a  b",
                 {R(0, 1), R(3, 4)}},
        LinkCase{"collapsed line breaks and trimmed lead", "https://x.com\n\n\nPIN 1234", {R(20, 24)}, "https://x.com",
                 "PIN 1234", {R(4, 8)}},
        LinkCase{"a range over a run of line breaks", "A\n\n\nB https://x.com", {R(0, 5)}, "https://x.com", "A\nB",
                 {R(0, 3)}},
        LinkCase{"the removed URL joins two runs", "a\n\nhttps://x.com\n\nb", {R(0, 1), R(18, 19)}, "https://x.com",
                 "a\nb", {R(0, 1), R(2, 3)}},
        LinkCase{"a range only in trailing blanks is dropped", "x https://x.com  ", {R(15, 17)}, "https://x.com", "x",
                 {}},
        LinkCase{"a range cut by the trim", "ab  https://x.com", {R(1, 4)}, "https://x.com", "ab", {R(1, 2)}},
        LinkCase{"the secured occurrence stays", "https://x.com https://x.com", {R(0, 13)}, "https://x.com",
                 "https://x.com", {R(0, 13)}},
        LinkCase{"a longer URL with the same start stays", "https://x.com/a https://x.com", {}, "https://x.com",
                 "https://x.com/a", {}},
        LinkCase{"only inside secured text", "k https://x.com/s", {R(0, 17)}, "https://x.com/s", std::nullopt, {}},
        LinkCase{"not in the text", "nothing here", {}, "https://x.com", std::nullopt, {}}));

// --- The listeners on a controller ---

class Listeners : public ::testing::Test {
 protected:
  // The providers are lambdas that read the fixture's fields when called, so a test may change
  // enabled after construction.
  Listeners() : listeners(&controller) {
    listeners.setEnabledCategoriesProvider([this] { return enabled; });
    // Records the URLs whose preview would be fetched, without fetching anything.
    listeners.setPreviewStarter([this](const QString& url) { fetched.append(url); });
  }

  // What typing does: the whole value with the caret at the end.
  void type(const QString& text) {
    controller.setValue(TextEditingValue{text, R(text.size(), text.size()), R(-1, -1)});
  }

  SecureTextEditingController controller;
  ComposerTextListeners listeners;
  // Card numbers only, unless a test changes it.
  SensitiveCategorySet enabled{C::cardNumber};
  QStringList fetched;
};

TEST_F(Listeners, TypingRunsAllThreeInOneNotification) {
  type("card " + kCard + " https://a.com ->");
  EXPECT_EQ(controller.text(), QString("card " + kCard + QString::fromUtf16(u" https://a.com \u2192")));
  EXPECT_EQ(controller.value().selection, R(40, 40));
  EXPECT_EQ(controller.securedRanges(), (QList<R>{R(5, 24)}));
  EXPECT_EQ(listeners.urlChips(), QStringList{"https://a.com"});
}

TEST_F(Listeners, NothingIsSecuredWithoutEnabledCategories) {
  enabled.clear();
  type("card " + kCard);
  EXPECT_TRUE(controller.securedRanges().isEmpty());
}

// Typed one key at a time, a card number first looks like a bank account; the part secured then
// must grow to the whole number, or its tail would be saved in plain text.
TEST_F(Listeners, ANumberTypedKeyByKeyEndsWhollySecured) {
  enabled = {C::cardNumber, C::bankAccount};
  const QString text = "card " + kCard;
  // Each prefix is set as its own value, so detection runs once per keystroke.
  for (qsizetype n = 1; n <= text.size(); ++n) type(text.left(n));
  EXPECT_EQ(controller.securedRanges(), (QList<R>{R(5, 24)}));
}

// Typing a text one key at a time ends in the ranges that pasting it gives (a phone number typed
// with phone detection off used to end as "{{SECURED:0}}8": its first digits had been secured as a
// bank account), for every text of the detector's table, with the new user's categories and with
// all of them.
TEST_F(Listeners, TypingKeyByKeyEndsInTheRangesPastingGives) {
  for (const SensitiveCategorySet& categories : {SensitiveSamples::defaults(), SensitiveSamples::allCategories()}) {
    enabled = categories;
    for (const SensitiveSamples::Case& c : SensitiveSamples::cases()) {
      // clearState forgets the unsecured texts and link cards of the previous case.
      listeners.clearState();
      controller.clear();
      type(c.text);
      // The reference: the ranges after the whole text arrives in one setValue.
      const QList<R> pasted = controller.securedRanges();
      controller.clear();
      for (qsizetype n = 1; n <= c.text.size(); ++n) type(c.text.left(n));
      EXPECT_EQ(controller.securedRanges(), pasted)
          << c.name << (categories.contains(C::phone) ? " (all categories)" : " (defaults)");
    }
  }
}

// What the user secured is never released by automatic securing, even where the finished text
// is a match of a category that is off.
TEST_F(Listeners, ARangeTheUserSecuredStaysWhenTheTextBecomesAnOffCategory) {
  enabled = SensitiveSamples::defaults();
  type("010-1234-567");
  // Drops what auto-securing marked on the prefix, so the only range left is the one the user
  // secures next.
  controller.clearSecuredRanges();
  listeners.secureSelection(R(0, 12));
  type("010-1234-5678");
  EXPECT_EQ(controller.securedRanges(), (QList<R>{R(0, 12)}));
}

TEST_F(Listeners, UnsecuredTextStaysUnsecuredUntilCleared) {
  type(kCard + " and " + kCard);
  ASSERT_EQ(controller.securedRanges(), (QList<R>{R(0, 19), R(24, 43)}));

  // unsecureAt releases the secured range that holds the position; 19 is the end of R(0, 19) and
  // so lies outside it.
  EXPECT_FALSE(listeners.unsecureAt(19));  // the end is outside the range
  EXPECT_TRUE(listeners.unsecureAt(3));
  EXPECT_EQ(controller.securedRanges(), (QList<R>{R(24, 43)}));
  // Releasing also records the range's text, so that number is not secured again, here or in new
  // occurrences, until clearState.
  EXPECT_TRUE(listeners.unsecureAt(30));
  EXPECT_TRUE(controller.securedRanges().isEmpty());

  // Typing on, and the same number elsewhere, stays plain.
  type(kCard + " and " + kCard + " again " + kCard);
  EXPECT_TRUE(controller.securedRanges().isEmpty());

  listeners.clearState();
  type(kCard);
  EXPECT_EQ(controller.securedRanges(), (QList<R>{R(0, 19)}));
}

TEST_F(Listeners, ADismissedChipReturnsAtTheNextNotification) {
  type("go https://a.com");
  listeners.dismissUrlChip("https://a.com");
  EXPECT_TRUE(listeners.urlChips().isEmpty());
  // Any new value, here only a caret move, recomputes the chips and forgets earlier dismissals.
  controller.setValue(TextEditingValue{controller.text(), R(1, 1), R(-1, -1)});  // the caret moves
  EXPECT_EQ(listeners.urlChips(), QStringList{"https://a.com"});
}

TEST_F(Listeners, ConvertingKeepsSecuredTextAndTheSecondOccurrence) {
  // "x " and the URL end at 15, the three line breaks at 18, "card " at 23, and the card runs to
  // 42.
  type("x https://a.com\n\n\ncard " + kCard + " https://a.com");
  ASSERT_EQ(listeners.urlChips(), QStringList{"https://a.com"});
  ASSERT_EQ(controller.securedRanges(), (QList<R>{R(23, 42)}));

  // Only the first, plain occurrence is removed and its line breaks collapse to one, so the card
  // moves from 23 to 8 (13 URL characters and 2 line breaks), and the caret lands at the end of
  // the text, 41.
  ASSERT_TRUE(listeners.convertUrlToLinkCard("https://a.com"));
  EXPECT_EQ(controller.text(), "x \ncard " + kCard + " https://a.com");
  EXPECT_EQ(controller.securedRanges(), (QList<R>{R(8, 27)}));
  EXPECT_EQ(controller.text().mid(8, 19), kCard);
  EXPECT_EQ(controller.value().selection, R(41, 41));
  EXPECT_EQ(listeners.linkCardUrls(), QStringList{"https://a.com"});
  EXPECT_TRUE(listeners.urlChips().isEmpty());  // the second occurrence is a link card now
  // Converting starts one preview fetch for the URL.
  EXPECT_EQ(fetched, QStringList{"https://a.com"});

  // Link cards are removed by index; a second removal at 0 finds none and returns false.
  EXPECT_TRUE(listeners.removeLinkCard(0));
  EXPECT_TRUE(listeners.linkCardUrls().isEmpty());
  EXPECT_FALSE(listeners.removeLinkCard(0));
}

TEST_F(Listeners, ASecuredUrlIsNeverOfferedNorFetched) {
  type("https://a.com/?t=secret");
  // A secured URL yields no chip and cannot be converted, so no preview is requested for it.
  listeners.secureSelection(R(0, 23));
  EXPECT_TRUE(listeners.urlChips().isEmpty());
  EXPECT_FALSE(listeners.convertUrlToLinkCard("https://a.com/?t=secret"));
  EXPECT_TRUE(fetched.isEmpty());
  EXPECT_TRUE(listeners.linkCardUrls().isEmpty());
}

TEST_F(Listeners, LinkCardsLoadedForAnEditHideTheirChips) {
  type("http://a.b http://c.d");
  // Link cards set for an edit hide their chips at once, and clearState empties them.
  listeners.setLinkCardUrls({"http://a.b"});
  EXPECT_EQ(listeners.urlChips(), QStringList{"http://c.d"});
  listeners.clearState();
  EXPECT_TRUE(listeners.linkCardUrls().isEmpty());
}

}  // namespace
