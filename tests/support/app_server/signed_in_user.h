#pragma once

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "support/app_server/app_server.h"
#include "support/app_server/app_server_routes.h"
#include "support/google/google_stand_in.h"
#include "support/memory_secure_store.h"

// The state the app-server, signaling and web-page tests start from: a data folder of the
// test's, the store open in it, secrets in memory, the user signed in to the Google stand-in (a
// real silent sign-in with a refresh token it issued), and the whole app-server stand-in on
// 127.0.0.1 with ApiConfig pointing at it.
class SignedInUser {
 public:
  SignedInUser();
  ~SignedInUser();

  // False (with a test failure) when a step did not work.
  bool setUp();

  // An ID token of the signed-in account, as a web page of the same user holds it; `claims`
  // replace claims (e.g. {"sub": "someone else"}).
  QString pageToken(const QJsonObject& claims = {}) const { return google.mintIdToken(claims); }
  QString accountId() const { return google.account().id; }
  QString dataFolder() const { return dir.path(); }

  QTemporaryDir dir;
  std::shared_ptr<MemorySecureStore> secure;
  GoogleStandIn google;
  AppServer server;
  std::unique_ptr<AppServerRoutes> routes;
};
