#pragma once

#include <QFuture>
#include <QString>

// The app server's mesh auth keys and device registry.
class TailscaleAuthService {
 public:
  // Completes with the mesh auth key the app server issues for the signed-in Google account;
  // fails when the user is not signed in, the server refuses, or the key is empty.
  static QFuture<QString> obtainAuthKey();

  // Adds the devices the server knows as peers; completes with the number newly added,
  // 0 on any failure. Never fails.
  static QFuture<int> autoRegisterPeers();
};
