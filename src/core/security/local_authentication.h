#pragma once

#include <QFuture>
#include <QString>
#include <memory>

// The platform's local user authentication (biometrics or the system sign-in). A provider answers
// the two availability questions and runs the check itself; where the platform offers none,
// `unavailable()` answers "no" to both and refuses every request, so the password is asked for.
class LocalAuthentication {
 public:
  virtual ~LocalAuthentication() = default;

  virtual QFuture<bool> canCheckBiometrics() = 0;
  virtual QFuture<bool> isDeviceSupported() = 0;
  // Any method the platform offers, not biometrics alone; true when the user passed.
  virtual QFuture<bool> authenticate(const QString& reason) = 0;

  // The provider of this platform.
  static std::shared_ptr<LocalAuthentication> platform();
  static std::shared_ptr<LocalAuthentication> unavailable();
};
