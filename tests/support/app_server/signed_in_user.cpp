#include "support/app_server/signed_in_user.h"

#include <gtest/gtest.h>

#include "core/google/google_calendar_service.h"
#include "core/google/google_config.h"
#include "core/google/windows_google_auth_service.h"
#include "core/server/api_config.h"
#include "core/server/app_server_client.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "support/future_wait.h"

SignedInUser::SignedInUser() = default;

SignedInUser::~SignedInUser() {
  // Every service that setUp touched is reset, so the next test starts clean; the secret store
  // backend is cleared last.
  WindowsGoogleAuthService::resetForTest();
  GoogleCalendarService::resetForTest();
  GoogleConfig::resetForTest();
  ApiConfig::resetForTest();
  AppServerClient::resetForTest();
  BoxwellService::resetForTest();
  PathService::resetForTest();
  SecureStore::setBackend(nullptr);
}

bool SignedInUser::setUp() {
  EXPECT_TRUE(dir.isValid());
  BoxwellService::resetForTest();
  secure = MemorySecureStore::install();
  PathService::initWithBasePath(dir.path());
  WindowsGoogleAuthService::resetForTest();
  GoogleCalendarService::resetForTest();
  if (!google.listen()) {
    ADD_FAILURE() << "the Google stand-in cannot listen";
    return false;
  }
  google.installAsGoogle();
  // The refresh token is put in the secret store before the store opens and before silent sign-in
  // runs.
  secure->setValue(QString::fromLatin1(BoxwellService::kWindowsGoogleRefreshToken), google.issueRefreshToken());
  if (!waitForFuture(BoxwellService::initInFolder(dir.path()))) {
    ADD_FAILURE() << "the store did not open";
    return false;
  }
  QFuture<bool> signedIn = WindowsGoogleAuthService::signInSilently();
  if (!waitForFuture(signedIn) || !signedIn.result()) {
    ADD_FAILURE() << "the silent sign-in failed";
    return false;
  }
  // Routes are added before listen, so the first request already finds them.
  routes = std::make_unique<AppServerRoutes>(server);
  if (!server.listen()) {
    ADD_FAILURE() << "the app-server stand-in cannot listen";
    return false;
  }
  ApiConfig::setBaseUrl(server.baseUrl());
  ApiConfig::setApiKey(server.apiKey());
  // The control URL is the same server followed by the device registry's control path.
  ApiConfig::setControlUrl(server.baseUrl() + QString::fromLatin1(DeviceRegistry::kControlPath));
  return true;
}
