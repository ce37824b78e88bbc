/*
 * Runs the two sync workers over the mesh bridge, each with a bridge binding of its own and
 * reporting only through post. The listener accepts connections and refuses callers missing from
 * the allow list. It answers a ping with the device's id and name, and runs the responder on a
 * syncRequest using the latest snapshot. The client dials one peer and runs the initiator.
 * Failures are posted as error messages and do not escape run().
 */
#include "core/sync/workers/sync_workers.h"

#include "core/sync/mesh/tailscale_ffi.h"
#include "core/sync/protocol/sync_protocol.h"
#include "core/sync/workers/sync_messages.h"

namespace {

QString textOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

void SyncSnapshotSlot::set(std::shared_ptr<const SyncSnapshot> snapshot) {
  std::lock_guard lock(mutex_);
  // A reader holding an earlier shared_ptr keeps that snapshot alive after a newer one is set.
  snapshot_ = std::move(snapshot);
}

std::shared_ptr<const SyncSnapshot> SyncSnapshotSlot::get() const {
  std::lock_guard lock(mutex_);
  return snapshot_;
}

void SyncListenerWorker::run() {
  const SyncPost poster = [this](const QVariantMap& m) { post(m); };
  QString error;
  const std::unique_ptr<TailscaleFFI> bridge = TailscaleFFI::create(args_.libraryPath, &error);
  const int64_t node = args_.nodeHandle;
  // A missing bridge and a listen result of 0 or below both end in the same "listen failed" error.
  const int64_t listener = bridge ? bridge->listen(node) : 0;
  if (listener <= 0) {
    post(SyncMessages::error(QStringLiteral("listen failed")));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // stopped_ is checked under the lock that stop() takes. A stop that came before the listener
    // existed closes it here; a later stop finds listener_ and closes it itself.
    if (stopped_) {
      bridge->tsCloseListener(listener);
      return;
    }
    listener_ = listener;
  }
  post(SyncMessages::listenerHandle(listener));

  for (;;) {
    const int64_t connection = bridge->tsAccept(listener, node);
    if (connection < 1) break;  // the listener was closed

    // Only the user's own devices are served; a stranger on the mesh gets nothing.
    const std::optional<QString> remote = bridge->remoteAddress(connection);
    // Without an allow list, every caller is refused.
    if (!remote || !args_.peers || !args_.peers->allows(*remote)) {
      bridge->tsCloseConn(connection);
      post(SyncMessages::peerRefused(remote && !remote->isEmpty() ? *remote : QStringLiteral("an unknown address")));
      continue;
    }

    SyncProtocol protocol(*bridge, connection, node);
    SyncMessage first;
    try {
      first = protocol.readMessage();
    } catch (const std::exception& e) {
      post(SyncMessages::error(QStringLiteral("readMessage failed: ") + textOf(e)));
      continue;
    }
    try {
      // Any other first message type gets no reply.
      if (first.type == SyncMessageType::ping) {
        protocol.writeMessage({SyncMessageType::pong,
                               {{QStringLiteral("deviceId"), args_.deviceId}, {QStringLiteral("deviceName"), args_.deviceName}}});
      } else if (first.type == SyncMessageType::syncRequest) {
        // The slot's snapshot, when one is set, wins over the snapshot given at start.
        const std::shared_ptr<const SyncSnapshot> latest = args_.latest ? args_.latest->get() : nullptr;
        SyncConversation::runResponder(protocol, first, latest ? *latest : args_.snapshot, poster);
      }
    } catch (const std::exception& e) {
      post(SyncMessages::error(QStringLiteral("responder: ") + textOf(e)));
    }
  }
}

void SyncListenerWorker::stop() {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  stopped_ = true;
  // Closing the listener is what ends run()'s accept loop.
  if (listener_ > 0) {
    // A binding of the stopping side's own, made once.
    QString error;
    if (!stopper_) stopper_ = TailscaleFFI::create(args_.libraryPath, &error);
    if (stopper_) stopper_->tsCloseListener(listener_);
  }
}

void SyncClientWorker::run() {
  const SyncPost poster = [this](const QVariantMap& m) { post(m); };
  QString error;
  const std::unique_ptr<TailscaleFFI> bridge = TailscaleFFI::create(args_.libraryPath, &error);
  if (!bridge) {
    post(SyncMessages::error(QStringLiteral("client: ") + error));
    return;
  }
  const int64_t node = args_.nodeHandle;
  const int64_t connection = bridge->dial(node, TailscaleFFI::hostPort(args_.peerIp, TailscaleFFI::kSyncPort));
  // Any dial result of 0 or below is posted as the peer being offline.
  if (connection <= 0) {
    post(SyncMessages::peerOffline());
    return;
  }
  SyncProtocol protocol(*bridge, connection, node);
  try {
    SyncConversation::runInitiator(protocol, args_.snapshot, poster);
  } catch (const SyncMessages::UnexpectedMessage& e) {
    post(SyncMessages::error(textOf(e)));
  } catch (const std::exception& e) {
    post(SyncMessages::error(QStringLiteral("client: ") + textOf(e)));
  } catch (...) {
    post(SyncMessages::error(QStringLiteral("client: unknown failure")));
  }
}
