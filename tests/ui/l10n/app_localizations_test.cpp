/*
 * Checks the localization table and the language lookup. The table checks run over every entry:
 * key shape, unique keys, non-empty English and Korean texts, and placeholder counts that match
 * the declared argument count. Fixed pairs then pin exact wording, and the parameter tests show
 * that an argument is inserted once and literally. The lookup test covers which locale names are
 * supported, the exception for an unsupported one, and how a stored choice and the system language
 * list resolve to a language.
 */
#include "ui/l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Returns the highest %N digit seen, not the number of occurrences. "%1 and %1" gives 1, "%2"
// alone gives 2, and text without placeholders gives 0. Only the digits 1–9 match, so "%0" is
// never counted.
int placeholderCount(const QString& text) {
  static const QRegularExpression re(QStringLiteral("%([1-9])"));
  int highest = 0;
  for (auto it = re.globalMatch(text); it.hasNext();) highest = std::max(highest, it.next().captured(1).toInt());
  return highest;
}

TEST(AppLocalizationsTable, EveryKeyHasBothLanguagesAndMatchingParameters) {
  // A key starts lowercase and continues with letters and digits, and it may end in a single
  // underscore.
  static const QRegularExpression camel(QStringLiteral("^[a-z][A-Za-z0-9]*_?$"));
  QSet<QString> keys;
  // Asserted first so that the loop below cannot pass on an empty table.
  ASSERT_FALSE(AppLocalizations::entries().empty());
  for (const auto& e : AppLocalizations::entries()) {
    const QString key = QString::fromLatin1(e.key);
    SCOPED_TRACE(key.toStdString());
    EXPECT_TRUE(camel.match(key).hasMatch());
    // The check runs before the insert, so a second entry with the same key is caught.
    EXPECT_FALSE(keys.contains(key)) << "duplicate key";
    keys.insert(key);
    const QString en = QString::fromUtf8(e.en);
    const QString ko = QString::fromUtf8(e.ko);
    EXPECT_FALSE(en.trimmed().isEmpty());
    EXPECT_FALSE(ko.trimmed().isEmpty());
    // Both languages must use the same highest placeholder as the entry's declared argument count.
    EXPECT_EQ(placeholderCount(en), e.arguments);
    EXPECT_EQ(placeholderCount(ko), e.arguments);
  }
}

struct Pair {
  const char* key;
  const char* en;
  const char* ko;
};

// Texts that several views share and the password dialogs' texts, exactly as shown.
TEST(AppLocalizationsTable, LiteralsAreExact) {
  const Pair pairs[] = {
      {"cancel", "Cancel", "취소"},
      {"delete", "Delete", "삭제"},
      {"saved", "Saved", "저장되었습니다"},
      {"copied", "Copied", "복사되었습니다"},
      {"video", "Video", "동영상"},
      {"untitled", "Untitled", "제목 없음"},
      {"allDay", "All day", "하루 종일"},
      {"secure", "Secure", "보안 처리"},
      {"confirm", "Confirm", "확인"},
      {"enterPassword", "Enter password", "비밀번호 입력"},
      {"reenterPassword", "Re-enter Password", "비밀번호 재입력"},
      {"verifyPassword", "Verify Password", "비밀번호 확인"},
      {"pleaseEnterAPassword", "Please enter a password", "비밀번호를 입력해 주세요"},
      {"passwordTooShort", "Password must be at least 4 characters", "비밀번호는 4자 이상이어야 합니다"},
      {"authenticationReason", "Authentication is required to view secured text",
       "보안 텍스트를 열람하려면 인증이 필요합니다"},
  };
  // The texts are read through the generic text(key) lookup of each language's instance.
  const auto& en = AppLocalizations::forLanguage(AppLanguage::en);
  const auto& ko = AppLocalizations::forLanguage(AppLanguage::ko);
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.key);
    EXPECT_EQ(en.text(QString::fromLatin1(p.key)), QString::fromUtf8(p.en));
    EXPECT_EQ(ko.text(QString::fromLatin1(p.key)), QString::fromUtf8(p.ko));
  }
  // The typed accessors read the same table. Only the first four characters of the Korean warning
  // are pinned.
  EXPECT_EQ(en.delete_(), QStringLiteral("Delete"));
  EXPECT_EQ(ko.passwordSetupWarning().left(4), QStringLiteral("비밀번호"));
}

TEST(AppLocalizationsTable, ParametersAreJoinedOnceAndLiterally) {
  const auto& en = AppLocalizations::forLanguage(AppLanguage::en);
  const auto& ko = AppLocalizations::forLanguage(AppLanguage::ko);
  // The prefix, ": " and then the argument, with no further substitution.
  EXPECT_EQ(en.saveFailed(QStringLiteral("disk full")), QStringLiteral("Save failed: disk full"));
  EXPECT_EQ(ko.saveFailed(QStringLiteral("disk full")), QStringLiteral("저장 실패: disk full"));
  // An error text that looks like a placeholder is not substituted again.
  EXPECT_EQ(en.cannotOpenFile(QStringLiteral("%1 %2")), QStringLiteral("Cannot open file: %1 %2"));
  // A null argument still leaves the prefix and ": " in place.
  EXPECT_EQ(ko.cannotOpenFile(QString()), QStringLiteral("파일을 열 수 없습니다: "));
}

TEST(AppLocalizationsLookup, SupportAndResolution) {
  struct Case {
    const char* name;
    bool supported;
  };
  // Underscore and hyphen separators and a script subtag are all accepted, and only the language
  // part decides. The empty name is unsupported.
  for (const Case& c : {Case{"en", true}, Case{"en_GB", true}, Case{"en-GB", true}, Case{"ko", true},
                        Case{"ko_KR", true}, Case{"ko-Kore-KR", true}, Case{"ja", false}, Case{"de_DE", false},
                        Case{"", false}}) {
    EXPECT_EQ(AppLocalizations::isSupported(QString::fromLatin1(c.name)), c.supported) << c.name;
  }
  EXPECT_EQ(AppLocalizations::lookup(QLocale(QLocale::Korean, QLocale::SouthKorea)).language(), AppLanguage::ko);
  EXPECT_EQ(AppLocalizations::lookup(QStringLiteral("en_US")).language(), AppLanguage::en);
  // An unsupported name passed to lookup throws rather than falling back.
  EXPECT_THROW(AppLocalizations::lookup(QStringLiteral("ja")), std::invalid_argument);

  using L = QStringList;
  // With nothing stored, the first supported system language in list order wins, and English is
  // used when none is supported or the list is empty. In {"de-DE", "ko-KR", "en-US"}, de-DE is
  // skipped and ko-KR wins before en-US is reached.
  EXPECT_EQ(AppLocalizations::resolve(std::nullopt, L{"ja-JP", "ja"}), AppLanguage::en);
  EXPECT_EQ(AppLocalizations::resolve(std::nullopt, L{"ko-KR"}), AppLanguage::ko);
  EXPECT_EQ(AppLocalizations::resolve(std::nullopt, L{"de-DE", "ko-KR", "en-US"}), AppLanguage::ko);
  EXPECT_EQ(AppLocalizations::resolve(std::nullopt, L{}), AppLanguage::en);
  // A stored choice overrides the system list.
  EXPECT_EQ(AppLocalizations::resolve(QStringLiteral("ko"), L{"en-US"}), AppLanguage::ko);
  EXPECT_EQ(AppLocalizations::resolve(QStringLiteral("en"), L{"ko-KR"}), AppLanguage::en);
  // A stored language other than Korean shows English, not the system language.
  EXPECT_EQ(AppLocalizations::resolve(QStringLiteral("fr"), L{"ko-KR"}), AppLanguage::en);
}

}  // namespace
