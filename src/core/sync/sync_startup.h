#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// How device sync comes up with the app and keeps going: start-up's mesh task (an auth key, the
// node, the peers the server knows), and a round of peer registration and a sync pass whenever
// the mesh comes up or the user asks for a refresh. UI thread.
class SyncStartup {
 public:
  // The steps of the mesh task; defaultMeshSteps() wires the real services, tests inject theirs.
  struct MeshSteps {
    std::function<std::optional<QString>()> storedAuthKey;
    std::function<QFuture<QString>()> obtainAuthKey;
    std::function<QFuture<void>(const QString&)> storeAuthKey;
    std::function<QFuture<void>(const QString&)> connectMesh;
    std::function<QFuture<void>()> registerPeers;
  };
  static MeshSteps defaultMeshSteps();

  // With the stored auth key, or a freshly obtained one that is stored first (when obtaining or
  // storing it fails the task ends quietly): connect, then register the peers. A failure of
  // connecting or registering fails the task. Continuations run on `context`'s thread.
  static QFuture<void> runMeshTask(const MeshSteps& steps, QObject* context);

  // Registers the peers the server knows, then runs a sync pass; completes when both are done,
  // at once while the mesh is not connected. Never fails.
  static QFuture<void> refresh();

  // From now on, the mesh coming up (status connected) starts refresh(). Once per process.
  static void followMesh();
};
