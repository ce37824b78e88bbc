#pragma once

#include <QString>
#include <optional>

class AppLocalizations;

// The checks every password dialog makes before it calls the security service. Passwords are
// taken exactly as typed (never trimmed); a password's length is its number of UTF-16 code
// units, so "😀😀" has length 4.
namespace PasswordRules {

inline constexpr int kMinimumLength = 4;

enum class Problem { empty, tooShort, mismatch };

// A new password and its confirmation: empty, then too short, then not the same.
std::optional<Problem> checkNew(const QString& password, const QString& confirmation);
// A change: the current or the new password empty, then the new one as checkNew. The current
// password's length is not checked (the service tests it).
std::optional<Problem> checkChange(const QString& current, const QString& password, const QString& confirmation);

// "Please enter a password", "Password must be at least 4 characters", "Passwords do not match".
QString message(Problem problem, const AppLocalizations& texts);

}  // namespace PasswordRules
