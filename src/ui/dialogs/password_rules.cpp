/*
 * Implements the PasswordRules checks, returning only the first problem found in a fixed order,
 * and maps each problem to its localized message.
 */
#include "ui/dialogs/password_rules.h"

#include "ui/l10n/app_localizations.h"

namespace PasswordRules {

std::optional<Problem> checkNew(const QString& password, const QString& confirmation) {
  if (password.isEmpty()) return Problem::empty;
  if (password.size() < kMinimumLength) return Problem::tooShort;
  if (password != confirmation) return Problem::mismatch;
  return std::nullopt;
}

std::optional<Problem> checkChange(const QString& current, const QString& password, const QString& confirmation) {
  // Example: current "" with new "abcd" gives empty; current "x" with new "ab" falls through to
  // checkNew and gives tooShort.
  if (current.isEmpty() || password.isEmpty()) return Problem::empty;
  return checkNew(password, confirmation);
}

QString message(Problem problem, const AppLocalizations& t) {
  switch (problem) {
    case Problem::empty:
      return t.pleaseEnterAPassword();
    case Problem::tooShort:
      return t.passwordTooShort();
    case Problem::mismatch:
      return t.passwordsDoNotMatch();
  }
  // Reached only for a value outside the three enumerators; it yields an empty string.
  return {};
}

}  // namespace PasswordRules
