/*
 * Provides the fallback provider, which answers every question with a future that is already
 * finished with false. platform() returns this fallback, so on this platform authenticate always
 * ends in the password dialog.
 */
#include "core/security/local_authentication.h"

namespace {

class Unavailable final : public LocalAuthentication {
 public:
  QFuture<bool> canCheckBiometrics() override { return QtFuture::makeReadyFuture(false); }
  QFuture<bool> isDeviceSupported() override { return QtFuture::makeReadyFuture(false); }
  QFuture<bool> authenticate(const QString&) override { return QtFuture::makeReadyFuture(false); }
};

}  // namespace

std::shared_ptr<LocalAuthentication> LocalAuthentication::unavailable() {
  // A single shared instance is built on first use and then handed to every caller.
  static const auto instance = std::make_shared<Unavailable>();
  return instance;
}

// No local authentication service is bound on this platform yet.
std::shared_ptr<LocalAuthentication> LocalAuthentication::platform() { return unavailable(); }
