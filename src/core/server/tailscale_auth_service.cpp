#include "core/server/tailscale_auth_service.h"

#include <stdexcept>

#include "core/base/futures.h"

QFuture<QString> TailscaleAuthService::obtainAuthKey() {
  // Proving the user to the server takes a Google ID token; without a Google session there is none.
  return Futures::failedWith<QString>(std::runtime_error("Not signed in to Google"));
}

QFuture<int> TailscaleAuthService::autoRegisterPeers() { return Futures::ready(0); }
