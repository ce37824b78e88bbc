/*
 * Table-driven checks of PasswordRules::checkNew and checkChange. Each case pairs inputs with the
 * expected Problem, or nullopt when they pass, and a failure prints the password that broke it.
 * The cases also fix the order of the checks: an empty password is reported before anything else.
 */
#include "ui/dialogs/password_rules.h"

#include <gtest/gtest.h>

namespace {

using PasswordRules::Problem;

TEST(PasswordRules, NewPasswordChecksInOrder) {
  struct Case {
    QString password, confirmation;
    std::optional<Problem> problem;
  };
  // Length counts QString UTF-16 code units. "abc" fails and "abcd" passes, so four units is the
  // minimum. One emoji is two units and fails, two emoji are four and pass, and two Hangul
  // syllables are two units and fail.
  const Case cases[] = {
      {"", "abcd", Problem::empty},  // empty wins over the mismatch
      {"", "", Problem::empty},
      {"abc", "abc", Problem::tooShort},
      {"abcd", "abcd", std::nullopt},
      {"abcd", "abce", Problem::mismatch},
      {"abcd ", "abcd", Problem::mismatch},  // never trimmed
      {" ab ", " ab ", std::nullopt},          // blanks count
      {QString::fromUtf8("😀😀"), QString::fromUtf8("😀😀"), std::nullopt},  // 4 UTF-16 code units
      {QString::fromUtf8("😀"), QString::fromUtf8("😀"), Problem::tooShort},
      {QString::fromUtf8("한글"), QString::fromUtf8("한글"), Problem::tooShort},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordRules::checkNew(c.password, c.confirmation), c.problem) << c.password.toStdString();
  }
}

TEST(PasswordRules, ChangeChecksTheCurrentPasswordOnlyForBeingTyped) {
  struct Case {
    QString current, password, confirmation;
    std::optional<Problem> problem;
  };
  // The current password only has to be typed, so "x" passes. The new password gets the same
  // empty, length and mismatch checks as checkNew. An empty current password is reported as empty
  // even when the new pair is valid.
  const Case cases[] = {
      {"", "abcd", "abcd", Problem::empty},
      {"old", "", "", Problem::empty},
      {"x", "abcd", "abcd", std::nullopt},  // a current password of any length passes
      {"x", "abc", "abc", Problem::tooShort},
      {"x", "abcd", "abcx", Problem::mismatch},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordRules::checkChange(c.current, c.password, c.confirmation), c.problem)
        << c.current.toStdString() << "/" << c.password.toStdString();
  }
}

}  // namespace
