/*
 * Puts the process-wide services into the state of a new user and takes that state down again
 * between tests. open() points the paths at the folder, swaps in in-memory key storage and starts
 * the store there, then resets security, mesh and sync; close() resets what open() and
 * englishShell() set.
 */
#include "support/fresh_state.h"

#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "core/security/security_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "support/future_wait.h"
#include "ui/kit/app_shell.h"
#include "support/memory_secure_store.h"

bool FreshState::open(const QString& folder) {
  PathService::resetForTest();
  PathService::initWithBasePath(folder);
  BoxwellService::resetForTest();
  MemorySecureStore::install();
  // On a timeout this returns before the security, mesh and sync services are reset.
  if (!waitForFuture(BoxwellService::initInFolder(folder))) return false;
  SecurityService::resetForTest();
  SecurityService::setStorage(nullptr);
  SecurityService::setIterationsForTest(1000);
  TailscaleService::resetForTest();
  SyncService::resetForTest();
  return true;
}

void FreshState::englishShell(bool light) {
  AppShell::resetForTest();
  if (light) AppShell::setPlatformDarkProvider([] { return false; });
  AppShell::localeNotifier().set(QStringLiteral("en"));
}

void FreshState::close() {
  SecurityService::resetForTest();
  BoxwellService::resetForTest();
  AppShell::resetForTest();
}
