/*
 * Runs the app's side of "Send to Web": one process-wide State, reached only through st(), holds
 * the signaling client, one peer connection per page client id, the set of verified clients and
 * the file transfers coming in. connect() fetches the user's own ID token and opens signaling;
 * signaling frames then create, answer and retire peer connections and feed their ICE candidates,
 * and each connection's data channel carries verify, memo and media messages. sendMemo writes a
 * memo to every verified open channel and hands its files to a MediaSender that paces them out
 * piece by piece. The counters connectRun and connectionsChanged let asynchronous steps see that a
 * later call overtook them.
 */
#include "core/webrtc/webrtc_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QTemporaryFile>
#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/base/futures.h"
#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/webrtc/gst_peer_connection.h"
#include "core/webrtc/signaling_client.h"
#include "core/webrtc/web_identity.h"
#include "core/webrtc/webrtc_protocol.h"

namespace {

const QString kType = QStringLiteral("type");
// Pieces wait while a channel holds more than this unsent, so memory stays flat however large
// the file.
constexpr qint64 kMaxBufferedBytes = 1024 * 1024;

void logLine(const QString& line) { qWarning().noquote() << QStringLiteral("[WebRTCService] ") + line; }

// Owns the peer connection until retire() releases it; the channel is a QPointer, so it reads as
// null once the channel object is gone.
struct PeerEntry {
  std::unique_ptr<RtcPeerConnection> pc;
  QPointer<RtcDataChannel> channel;
  QList<RtcIceCandidate> pending;  // arrived after the connection, before its remote description
};
using EntryPtr = std::shared_ptr<PeerEntry>;

// One file coming in on one channel, streamed to a temporary file in its kind's folder.
struct Incoming {
  WebRTCProtocol::MediaStart start;
  std::unique_ptr<QTemporaryFile> file;
  // Counted by handleBinary and compared with start's totals at media-end; both must match
  // exactly.
  qint64 bytes = 0;
  qint64 chunks = 0;
};

struct State {
  // Parent of the signaling client and the context every continuation and timer slot runs on.
  QObject context;
  Observable<WebRTCState> state{WebRTCState::disconnected};
  Observable<QList<WebPeer>> peers;
  std::function<void()> onMemoReceived;
  SignalingClient* signaling = nullptr;
  QList<QPair<QString, EntryPtr>> connections;  // insertion order
  // Candidates from a client that has no connection yet, at most 500 per client;
  // flushPendingCandidates moves them into the connection once its remote description is set.
  QHash<QString, QList<RtcIceCandidate>> early;
  // Client ids whose current channel passed verify; every message but verify, and all sending,
  // waits for this.
  QSet<QString> verified;
  QHash<QString, std::shared_ptr<Incoming>> receiving;  // by client id: one transfer per channel
  QList<WebPeer> peerList;
  // Taken from the "from" of the "peers" frame and compared with the other side's id to settle
  // glare.
  std::optional<QString> ownClientId;
  // Index into the reconnect delays; reset by a "peers" frame and by a connect() not started from
  // the timer.
  int reconnectAttempts = 0;
  bool manualDisconnect = false;
  QTimer reconnectTimer;
  QTimer iceTimer;
  int connectRun = 0;             // a connect() that a later connect()/disconnect() overtook stops
  quint64 connectionsChanged = 0;  // bumped whenever an entry is made, replaced or removed
  // Empty means GstPeerConnection's factory; tests put their own in.
  RtcPeerConnectionFactory factory;
  // The first 1000 signaling frames sent, kept for tests.
  QList<QJsonObject> sentForTest;
};

QFuture<void> connectRun(bool fromTimer);
void setState(WebRTCState value);

// Built on first use and never deleted. The timer wiring is a second static so it runs once, after
// s exists; its slots call st() only when a timer fires.
State& st() {
  static auto* s = [] {
    auto* state = new State;
    state->signaling = new SignalingClient(&state->context);
    state->reconnectTimer.setSingleShot(true);
    state->iceTimer.setSingleShot(true);
    return state;
  }();
  static const bool wired = [] {
    QObject::connect(&s->reconnectTimer, &QTimer::timeout, &s->context, [] {
      // A reconnect that fires after disconnect() does nothing.
      if (!st().manualDisconnect) connectRun(true);
    });
    QObject::connect(&s->iceTimer, &QTimer::timeout, &s->context, [] {
      // ICE timeout: only a state still at connecting becomes failed; a channel that opened has
      // already stopped this timer.
      if (st().state.value() == WebRTCState::connecting) setState(WebRTCState::failed);
    });
    return true;
  }();
  Q_UNUSED(wired);
  return *s;
}

void setState(WebRTCState value) { st().state.set(value); }
void publishPeers() { st().peers.setAndNotify(st().peerList); }

void sendSignal(const QJsonObject& message) {
  State& s = st();
  // Every frame is sent; only the first 1000 are also kept for tests.
  if (s.sentForTest.size() < 1000) s.sentForTest.append(message);
  s.signaling->send(message);
}

// Linear search over the insertion-ordered list; null when the id has no connection.
EntryPtr entryFor(const QString& id) {
  for (const auto& [key, entry] : st().connections) {
    if (key == id) return entry;
  }
  return nullptr;
}

// False for a channel of a connection that has since been replaced, and for a channel already
// deleted, whose guard reads null.
bool isCurrentChannel(const QString& id, RtcDataChannel* channel) {
  const EntryPtr e = entryFor(id);
  return e && channel && e->channel == channel;
}

// Removing the entry destroys the Incoming and its QTemporaryFile, which deletes its file unless
// auto-remove was turned off.
void dropIncoming(const QString& id) { st().receiving.remove(id); }

// Lets a connection go: its channel and the connection are closed, the object deleted once
// the stack has let it go.
void retire(const EntryPtr& entry) {
  // A second call for the same entry returns here, since the first released pc.
  if (!entry || !entry->pc) return;
  RtcPeerConnection* pc = entry->pc.release();
  // Signals are cut before closing, so the closing connection and channel no longer reach the
  // service's handlers.
  QObject::disconnect(pc, nullptr, nullptr, nullptr);
  if (entry->channel) {
    QObject::disconnect(entry->channel, nullptr, nullptr, nullptr);
    entry->channel->close();
  }
  QFuture<void> closed = pc->close();
  // Deletion waits for close() to complete; the entry no longer owns pc, so dropping the entry
  // cannot delete it early.
  closed.then(&st().context, [pc](QFuture<void>) { pc->deleteLater(); });
}

void updateConnectionState() {
  State& s = st();
  for (const auto& [id, entry] : s.connections) {
    // Any open channel counts, verified or not.
    if (entry->channel && entry->channel->state() == RtcChannelState::open) {
      setState(WebRTCState::connected);
      return;
    }
  }
  if (!s.peerList.isEmpty()) {
    // A failed state stays failed while peers are known; only an open channel or the loss of every
    // peer moves it on.
    if (s.state.value() != WebRTCState::failed) setState(WebRTCState::connecting);
    return;
  }
  setState(WebRTCState::noDevices);
}

// Restarted with every offer or answer sent, so the timeout counts from the latest one.
void startIceTimer() { st().iceTimer.start(WebRTCService::kIceTimeoutMs); }
void clearIceTimer() { st().iceTimer.stop(); }

void addCandidate(RtcPeerConnection* pc, const RtcIceCandidate& c) {
  try {
    pc->addIceCandidate(c);
  } catch (const std::exception&) {
    // A candidate the stack refuses is skipped; the next one may work.
  }
}

void flushPendingCandidates(const QString& id) {
  const EntryPtr e = entryFor(id);
  if (!e || !e->pc) return;
  // Early candidates go in first, then those queued on the connection; both lists are emptied, so
  // a second flush adds nothing.
  const QList<RtcIceCandidate> early = st().early.take(id);
  for (const RtcIceCandidate& c : early) addCandidate(e->pc.get(), c);
  const QList<RtcIceCandidate> pending = std::exchange(e->pending, {});
  for (const RtcIceCandidate& c : pending) addCandidate(e->pc.get(), c);
}

// ---- the data channel (verification, memos, media) ----

void markPeerVerified(const QString& id) {
  st().verified.insert(id);
  publishPeers();
  updateConnectionState();
}

// The page's token must be a valid Google ID token of the same account as ours.
QFuture<bool> verifyPeerToken(const QString& token) { return WebIdentity::isSameAccount(token); }

void handleVerify(const QString& id, const QJsonObject& message, QPointer<RtcDataChannel> channel) {
  const QJsonValue actionValue = message.value(QStringLiteral("action"));
  const QJsonValue tokenValue = message.value(QStringLiteral("token"));
  // A present action or token of another kind drops the message silently; an absent token becomes
  // "" and fails verification.
  if ((!actionValue.isUndefined() && !actionValue.isString()) || (!tokenValue.isUndefined() && !tokenValue.isString())) return;
  const QString action = actionValue.toString();
  if (action != QLatin1String("challenge") && action != QLatin1String("response")) return;
  const bool challenge = action == QLatin1String("challenge");
  // The check is asynchronous: by the time it completes the channel may be closed or its
  // connection replaced, hence the checks on channel and isCurrentChannel first.
  verifyPeerToken(tokenValue.toString()).then(&st().context, [id, channel, challenge](QFuture<bool> f) {
    // A failed future counts as refusal.
    const bool accepted = Futures::resultOr(f, false);
    if (!channel || !isCurrentChannel(id, channel)) return;
    if (!accepted) {
      logLine(QStringLiteral("a page's token was refused; its channel is closed"));
      channel->close();
      return;
    }
    markPeerVerified(id);
    // A response only completes verification; a challenge is also answered with our token.
    if (!challenge) return;
    // Our own token goes only to a page whose own token was accepted, as the answer to its
    // challenge.
    WebIdentity::ownIdToken().then(&st().context, [id, channel](QFuture<QString> t) {
      const QString token = Futures::resultOr(t, QString());
      // Checked again after the token fetch, since a new connection for this id clears verified in
      // the meantime.
      if (token.isEmpty() || !channel || !isCurrentChannel(id, channel) || !st().verified.contains(id)) return;
      QJsonObject response{{kType, QStringLiteral("verify")}, {QStringLiteral("action"), QStringLiteral("response")},
                           {QStringLiteral("token"), token}};
      channel->sendText(WebRTCProtocol::encode(response));
    });
  });
}

void handleReceivedMemo(const QJsonObject& map) {
  // A memo that breaks the protocol limits is dropped without a log.
  const MemoPtr memo = WebRTCProtocol::webJsonToMemo(map);
  if (!memo) return;
  try {
    // Ids the store reports as tombstoned are not stored again.
    if (BoxwellService::isTombstoned(memo->id)) return;
    if (BoxwellService::getMemoById(memo->id)) return;  // a received memo never replaces a stored one
    BoxwellService::addMemo(memo);
  } catch (const std::exception& e) {
    logLine(QStringLiteral("a received memo could not be stored: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  // The callback runs only when a memo was actually added.
  if (const auto& callback = st().onMemoReceived) callback();
}

QList<QString>* listFor(Memo& memo, MediaKind kind) {
  switch (kind) {
    case MediaKind::image: return &memo.imagePaths;
    case MediaKind::video: return &memo.videoPaths;
    case MediaKind::audio: return &memo.audioPaths;
    // file and any other kind go to filePaths.
    default: return &memo.filePaths;
  }
}

// The finished transfer becomes a file of its own, never replacing one; then it joins its memo.
void saveReceivedFile(const std::shared_ptr<Incoming>& in) {
  const MediaKind kind = WebRTCProtocol::kindFromMime(in->start.mimeType);
  // The temporary file's folder is the kind folder: "base/K/.incoming-Ab12Cd" gives "base/K".
  const QString folder = in->file->fileName().section(QLatin1Char('/'), 0, -2);
  QFile target;
  QString error;
  // The target is created first so its name is taken; the temporary file is then renamed onto it,
  // replacing that empty file.
  if (!PathService::createExclusive(folder, in->start.fileName, &target, &error)) {
    logLine(QStringLiteral("a received file could not be saved: %1").arg(error));
    return;
  }
  const QString finalPath = target.fileName();
  target.close();
  in->file->close();
  std::error_code ec;
  std::filesystem::rename(in->file->fileName().toStdString(), finalPath.toStdString(), ec);
  if (ec) {
    // On failure the reserved target is removed, and the temporary file, still auto-removed, goes
    // with the transfer.
    QFile::remove(finalPath);
    logLine(QStringLiteral("a received file could not be saved: %1").arg(QString::fromStdString(ec.message())));
    return;
  }
  in->file->setAutoRemove(false);  // it has become the target

  try {
    // Without a memo id, or when that memo is not stored, the file is kept but joins nothing.
    const MemoPtr memo = in->start.memoId.isEmpty() ? nullptr : BoxwellService::getMemoById(in->start.memoId);
    if (!memo) return;  // the file stays in its folder, unattached
    const QString relative = PathService::toRelative(finalPath);
    QList<QString>* list = listFor(*memo, kind);
    // The stored path is relative to the base path; a path already listed is neither added again
    // nor saved.
    if (!list->contains(relative)) {
      list->append(relative);
      memo->save();
    }
  } catch (const std::exception& e) {
    logLine(QStringLiteral("a received file could not be attached: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  // Runs whenever the file met a stored memo, even when its path was already listed.
  if (const auto& callback = st().onMemoReceived) callback();
}

void handleMediaStart(const QString& id, const QJsonObject& map) {
  const std::optional<WebRTCProtocol::MediaStart> start = WebRTCProtocol::readMediaStart(map);
  if (!start) return;
  // Pieces carry no file id: a new start ends whatever this channel had under way.
  dropIncoming(id);
  const MediaKind kind = WebRTCProtocol::kindFromMime(start->mimeType);
  const QString folder = PathService::basePath() + QLatin1Char('/') + PathService::folderOf(kind);
  // No base path, or a folder that cannot be made, ends the start here; the pieces that follow
  // find no transfer and are ignored.
  if (PathService::basePath().isEmpty() || !QDir().mkpath(folder)) return;
  auto in = std::make_shared<Incoming>();
  in->start = *start;
  // QTemporaryFile replaces the XXXXXX with a unique part, so concurrent transfers into one folder
  // get different files.
  in->file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.incoming-XXXXXX"));
  if (!in->file->open()) {
    logLine(QStringLiteral("no temporary file for a received file"));
    return;
  }
  // Registered only once the file is open; dropIncoming above has already cleared this id.
  st().receiving.insert(id, in);
}

void handleMediaEnd(const QString& id, const QJsonObject& map) {
  const QJsonValue fileId = map.value(QStringLiteral("fileId"));
  // An absent fileId reads as "" and so matches only a transfer started with an empty fileId.
  if (!fileId.isUndefined() && !fileId.isString()) return;
  const std::shared_ptr<Incoming> in = st().receiving.value(id);
  if (!in || in->start.fileId != fileId.toString()) return;
  // Removed before the checks, so every matching media-end closes the transfer, complete or not.
  st().receiving.remove(id);
  // Only a complete transfer becomes a file: a short one would be a damaged attachment.
  if (in->chunks != in->start.totalChunks || in->bytes != in->start.totalSize) {
    logLine(QStringLiteral("an incomplete received file was dropped"));
    return;
  }
  // When buffered data cannot be written out the transfer is dropped, and its temporary file with
  // it.
  if (!in->file->flush()) return;
  saveReceivedFile(in);
}

void handleBinary(const QString& id, const QByteArray& bytes) {
  if (!st().verified.contains(id)) return;
  const std::shared_ptr<Incoming> in = st().receiving.value(id);
  // Pieces without a transfer, or beyond the announced count, are ignored without ending the
  // transfer.
  if (!in || in->chunks >= in->start.totalChunks) return;
  // Example: totalSize 100 with 80 bytes in; a 30-byte piece would make 110, so the transfer ends.
  if (in->bytes + bytes.size() > in->start.totalSize) {
    dropIncoming(id);  // more than announced: the transfer cannot be right
    return;
  }
  if (in->file->write(bytes) != bytes.size()) {
    logLine(QStringLiteral("writing a received file failed"));
    dropIncoming(id);
    return;
  }
  in->bytes += bytes.size();
  in->chunks += 1;
}

void handleText(const QString& id, const QString& text, QPointer<RtcDataChannel> channel) {
  const std::optional<QJsonObject> map = WebRTCProtocol::decode(text);
  if (!map) return;
  const QJsonValue typeValue = map->value(kType);
  if (!typeValue.isUndefined() && !typeValue.isString()) return;
  const QString type = typeValue.toString();
  if (type == QLatin1String("verify")) return handleVerify(id, *map, channel);
  // From here on only verified clients are served; unknown types are ignored.
  if (!st().verified.contains(id)) return;
  if (type == QLatin1String("memo")) return handleReceivedMemo(*map);
  if (type == QLatin1String("media-start")) return handleMediaStart(id, *map);
  if (type == QLatin1String("media-end")) return handleMediaEnd(id, *map);
}

void setupDataChannel(const QString& id, RtcDataChannel* channel) {
  QPointer<RtcDataChannel> guard(channel);
  // Each handler uses the channel as its context, so it goes away with the channel; guard lets a
  // deleted channel fail isCurrentChannel.
  QObject::connect(channel, &RtcDataChannel::stateChanged, channel, [id, guard](RtcChannelState state) {
    if (state == RtcChannelState::open) {
      // An open channel stops the ICE timeout.
      clearIceTimer();
      // The page proves itself first: it sends its challenge, which is answered once accepted.
      updateConnectionState();
    } else if (state == RtcChannelState::closing || state == RtcChannelState::closed) {
      // Only the current channel drops the transfer, so a closing channel of a replaced connection
      // leaves the new one's transfer alone.
      if (isCurrentChannel(id, guard)) dropIncoming(id);
      publishPeers();
      updateConnectionState();
    }
  });
  QObject::connect(channel, &RtcDataChannel::textReceived, channel, [id, guard](const QString& text) {
    if (isCurrentChannel(id, guard)) handleText(id, text, guard);
  });
  QObject::connect(channel, &RtcDataChannel::binaryReceived, channel, [id, guard](const QByteArray& bytes) {
    if (isCurrentChannel(id, guard)) handleBinary(id, bytes);
  });
  channel->start();
}

// ---- peer connections ----

void logFailure(const QString& what, const std::exception_ptr& error) {
  logLine(QStringLiteral("%1 failed: %2").arg(what, Futures::describe(error)));
}

// Makes the connection for `id`, replacing (and closing) any earlier one. The client's
// verification belongs to the connection it was made on: a new connection starts unverified.
EntryPtr createPeerConnection(const QString& id) {
  State& s = st();
  for (qsizetype i = 0; i < s.connections.size(); ++i) {
    if (s.connections[i].first == id) {
      retire(s.connections[i].second);
      s.connections.removeAt(i);
      break;
    }
  }
  // Cleared for any earlier connection; the bumped connectionsChanged makes a MediaSender under
  // way fail on its next step.
  s.verified.remove(id);
  dropIncoming(id);
  s.connectionsChanged += 1;

  // Callers wrap this in try, so a factory that throws only leads to a log.
  RtcPeerConnectionFactory factory = s.factory ? s.factory : GstPeerConnection::factory();
  auto entry = std::make_shared<PeerEntry>();
  entry->pc = factory(ApiConfig::stunServers());
  s.connections.append({id, entry});
  RtcPeerConnection* pc = entry->pc.get();
  // Handlers hold a weak_ptr: the entry owns pc, which owns these connections, so a shared_ptr
  // capture would keep the entry alive through its own connection.
  std::weak_ptr<PeerEntry> weak = entry;
  QObject::connect(pc, &RtcPeerConnection::iceCandidate, pc, [id](const RtcIceCandidate& c) {
    const QJsonObject candidate{{QStringLiteral("candidate"), c.candidate},
                                {QStringLiteral("sdpMid"), c.sdpMid},
                                {QStringLiteral("sdpMLineIndex"), c.sdpMLineIndex}};
    // The candidate goes as JSON text inside payload.candidate, the form handleIceCandidate parses
    // when the text starts with "{".
    sendSignal(QJsonObject{{kType, QStringLiteral("ice-candidate")},
                           {QStringLiteral("to"), id},
                           {QStringLiteral("payload"), QJsonObject{{QStringLiteral("candidate"), WebRTCProtocol::encode(candidate)}}}});
  });
  QObject::connect(pc, &RtcPeerConnection::dataChannel, pc, [id, weak](RtcDataChannel* channel) {
    const EntryPtr e = weak.lock();
    // A channel offered by a connection that has been replaced is ignored.
    if (!e || entryFor(id) != e) return;
    e->channel = channel;
    setupDataChannel(id, channel);
  });
  // Any change of connection state re-derives the overall state.
  QObject::connect(pc, &RtcPeerConnection::connectionStateChanged, pc, [] { updateConnectionState(); });
  return entry;
}

// A retired entry can still be held, but its pc is null, so it no longer counts.
bool stillCurrent(const QString& id, const std::weak_ptr<PeerEntry>& weak) {
  const EntryPtr e = weak.lock();
  return e && e->pc && entryFor(id) == e;
}

void createOffer(const QString& id) {
  EntryPtr entry;
  try {
    entry = createPeerConnection(id);
    // The offering side creates the channel itself under the protocol's label; the answering side
    // gets it from the dataChannel signal.
    RtcDataChannel* channel = entry->pc->createDataChannel(QString::fromLatin1(WebRTCProtocol::kChannelLabel));
    entry->channel = channel;
    setupDataChannel(id, channel);
  } catch (...) {
    logFailure(QStringLiteral("creating a peer connection"), std::current_exception());
    return;
  }
  std::weak_ptr<PeerEntry> weak = entry;
  // Offer, then local description, then the offer frame and the ICE timeout; an empty sdp handed
  // down the chain means the connection was overtaken.
  entry->pc->createOffer()
      .then(&st().context, [id, weak](const QString& sdp) -> QFuture<QString> {
        if (!stillCurrent(id, weak)) return Futures::ready(QString());
        return weak.lock()->pc->setLocalDescription(QStringLiteral("offer"), sdp).then([sdp] { return sdp; });
      })
      .unwrap()
      .then(&st().context, [id, weak](const QString& sdp) {
        if (sdp.isEmpty() || !stillCurrent(id, weak)) return;
        sendSignal(QJsonObject{{kType, QStringLiteral("offer")}, {QStringLiteral("to"), id},
                               {QStringLiteral("payload"), QJsonObject{{QStringLiteral("sdp"), sdp}}}});
        startIceTimer();
      })
      .onFailed(&st().context, [](const std::exception& e) {
        logLine(QStringLiteral("making an offer failed: %1").arg(QString::fromUtf8(e.what())));
      })
      .onFailed(&st().context, [] { logLine(QStringLiteral("making an offer failed")); });
}

void handleOffer(const QString& from, const QString& sdp) {
  State& s = st();
  // Glare: both sides offered. The side whose id is greater keeps its offer.
  if (const EntryPtr e = entryFor(from); e && e->pc && e->pc->signalingState() == RtcSignalingState::haveLocalOffer) {
    if (s.ownClientId.value_or(QString()) > from) return;
  }
  EntryPtr entry;
  try {
    // Answering replaces any earlier connection with this client, our own offer included.
    entry = createPeerConnection(from);
  } catch (...) {
    logFailure(QStringLiteral("creating a peer connection"), std::current_exception());
    return;
  }
  std::weak_ptr<PeerEntry> weak = entry;
  entry->pc->setRemoteDescription(QStringLiteral("offer"), sdp)
      .then(&st().context, [from, weak]() -> QFuture<QString> {
        if (!stillCurrent(from, weak)) return Futures::ready(QString());
        // handleIceCandidate queues candidates until the remote description is set, so the queued
        // ones go in now.
        flushPendingCandidates(from);
        return weak.lock()->pc->createAnswer();
      })
      .unwrap()
      .then(&st().context, [from, weak](const QString& answer) -> QFuture<QString> {
        if (answer.isEmpty() || !stillCurrent(from, weak)) return Futures::ready(QString());
        return weak.lock()->pc->setLocalDescription(QStringLiteral("answer"), answer).then([answer] { return answer; });
      })
      .unwrap()
      .then(&st().context, [from, weak](const QString& answer) {
        if (answer.isEmpty() || !stillCurrent(from, weak)) return;
        sendSignal(QJsonObject{{kType, QStringLiteral("answer")}, {QStringLiteral("to"), from},
                               {QStringLiteral("payload"), QJsonObject{{QStringLiteral("sdp"), answer}}}});
        startIceTimer();
      })
      .onFailed(&st().context, [](const std::exception& e) {
        logLine(QStringLiteral("answering an offer failed: %1").arg(QString::fromUtf8(e.what())));
      })
      .onFailed(&st().context, [] { logLine(QStringLiteral("answering an offer failed")); });
}

void handleAnswer(const QString& from, const QString& sdp) {
  const EntryPtr e = entryFor(from);
  // An answer is taken only while our own offer waits; late or repeated answers are dropped.
  if (!e || !e->pc || e->pc->signalingState() != RtcSignalingState::haveLocalOffer) return;
  std::weak_ptr<PeerEntry> weak = e;
  e->pc->setRemoteDescription(QStringLiteral("answer"), sdp)
      .then(&st().context, [from, weak] {
        if (stillCurrent(from, weak)) flushPendingCandidates(from);
      })
      .onFailed(&st().context, [](const std::exception& e) {
        logLine(QStringLiteral("taking an answer failed: %1").arg(QString::fromUtf8(e.what())));
      })
      .onFailed(&st().context, [] { logLine(QStringLiteral("taking an answer failed")); });
}

void handleIceCandidate(const QString& from, const QString& text) {
  if (text.isEmpty()) return;
  // Defaults kept when the JSON form leaves sdpMid or sdpMLineIndex out or null: "0" and 0.
  RtcIceCandidate candidate{QString(), QStringLiteral("0"), 0};
  // Two forms arrive: the text of a JSON object, or a bare candidate line.
  if (text.startsWith(QLatin1Char('{'))) {
    const std::optional<QJsonObject> map = WebRTCProtocol::decode(text);
    if (!map) return;
    const QJsonValue line = map->value(QStringLiteral("candidate"));
    const QJsonValue mid = map->value(QStringLiteral("sdpMid"));
    const QJsonValue index = map->value(QStringLiteral("sdpMLineIndex"));
    if ((!line.isUndefined() && !line.isString()) || (!mid.isUndefined() && !mid.isNull() && !mid.isString()) ||
        (!index.isUndefined() && !index.isNull() && !index.isDouble())) {
      return;
    }
    candidate.candidate = line.toString();
    if (mid.isString()) candidate.sdpMid = mid.toString();
    if (index.isDouble()) candidate.sdpMLineIndex = index.toInt();
  } else {
    candidate.candidate = text;
  }
  const EntryPtr e = entryFor(from);
  if (!e || !e->pc) {
    // No connection yet: kept in early, at most 500, further ones dropped.
    QList<RtcIceCandidate>& list = st().early[from];
    if (list.size() < 500) list.append(candidate);
    return;
  }
  // With a remote description the candidate is added now; otherwise it is queued on the
  // connection, again at most 500.
  if (!e->pc->remoteDescriptionSdp().isEmpty()) {
    addCandidate(e->pc.get(), candidate);
  } else if (e->pending.size() < 500) {
    e->pending.append(candidate);
  }
}

void addPeer(const QString& id) {
  State& s = st();
  bool known = false;
  // A known id is not listed twice; no connection is made here.
  for (const WebPeer& p : s.peerList) known = known || p.clientId == id;
  if (!known) {
    s.peerList.append(WebPeer{id});
    publishPeers();
  }
  // A first peer moves noDevices to connecting; other states stay.
  if (s.state.value() == WebRTCState::noDevices) setState(WebRTCState::connecting);
}

void removePeer(const QString& id) {
  State& s = st();
  for (qsizetype i = 0; i < s.connections.size(); ++i) {
    if (s.connections[i].first == id) {
      retire(s.connections[i].second);
      s.connections.removeAt(i);
      s.connectionsChanged += 1;
      break;
    }
  }
  // Its verification ends with its connection: a later client of that id proves itself anew.
  s.verified.remove(id);
  dropIncoming(id);
  // The client's early candidates are dropped too.
  s.early.remove(id);
  s.peerList.removeIf([&id](const WebPeer& p) { return p.clientId == id; });
  publishPeers();
  if (!s.peerList.isEmpty()) {
    updateConnectionState();
  } else {
    setState(WebRTCState::noDevices);
  }
}

// A text member of a frame, "" when absent; none when it holds another kind of value.
std::optional<QString> textOf(const QJsonObject& map, const QString& key) {
  const QJsonValue v = map.value(key);
  // Unlike optionalText, a JSON null is the wrong kind here.
  if (v.isUndefined()) return QString();
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

std::optional<QJsonObject> payloadOf(const QJsonObject& map) {
  const QJsonValue v = map.value(QStringLiteral("payload"));
  // An absent payload is an empty object, whose missing "sdp" or "candidate" then reads as "".
  if (v.isUndefined()) return QJsonObject();
  if (!v.isObject()) return std::nullopt;
  return v.toObject();
}

void handleSignalingMessage(const QJsonObject& message) {
  State& s = st();
  const std::optional<QString> type = textOf(message, kType);
  const std::optional<QString> from = textOf(message, QStringLiteral("from"));
  // A type or from of another kind drops the frame; absent ones read as "".
  if (!type || !from) return;
  if (*type == QLatin1String("peers")) {
    const QJsonValue payload = message.value(QStringLiteral("payload"));
    if (!payload.isUndefined() && !payload.isArray()) return;
    QList<WebPeer> list;
    for (const QJsonValue& item : payload.toArray()) {
      // One malformed item rejects the whole frame, leaving the earlier peer list as it was.
      if (!item.isObject()) return;
      const std::optional<QString> clientId = textOf(item.toObject(), QStringLiteral("clientId"));
      const std::optional<QString> platform = textOf(item.toObject(), QStringLiteral("platform"));
      if (!clientId || !platform) return;
      // The platform is checked for kind but not kept.
      list.append(WebPeer{*clientId});
    }
    // A peers frame means signaling is up: the backoff restarts and the frame's from is taken as
    // our own id.
    s.reconnectAttempts = 0;
    s.ownClientId = *from;
    s.peerList = list;
    publishPeers();
    if (list.isEmpty()) {
      setState(WebRTCState::noDevices);
      return;
    }
    // Offers go to every peer listed here; a peer-joined only adds a peer, without an offer.
    for (const WebPeer& p : list) createOffer(p.clientId);
  } else if (*type == QLatin1String("peer-joined")) {
    if (!textOf(message, QStringLiteral("platform"))) return;
    addPeer(*from);
  } else if (*type == QLatin1String("peer-left")) {
    removePeer(*from);
  } else if (*type == QLatin1String("offer") || *type == QLatin1String("answer")) {
    const std::optional<QJsonObject> payload = payloadOf(message);
    if (!payload) return;
    const std::optional<QString> sdp = textOf(*payload, QStringLiteral("sdp"));
    if (!sdp) return;
    if (*type == QLatin1String("offer")) {
      handleOffer(*from, *sdp);
    } else {
      handleAnswer(*from, *sdp);
    }
  } else if (*type == QLatin1String("ice-candidate")) {
    const std::optional<QJsonObject> payload = payloadOf(message);
    if (!payload) return;
    const std::optional<QString> candidate = textOf(*payload, QStringLiteral("candidate"));
    if (!candidate) return;
    handleIceCandidate(*from, *candidate);
  }
}

void scheduleReconnect() {
  State& s = st();
  if (s.manualDisconnect) return;
  // Failed first; the timer later calls connectRun(true), which keeps the attempt count growing.
  setState(WebRTCState::failed);
  // The index stops at 4: attempts 0, 1, 2, 3, 4, 5 use delays 0, 1, 2, 3, 4, 4.
  const int index = std::clamp(s.reconnectAttempts, 0, 4);
  s.reconnectAttempts += 1;
  s.reconnectTimer.start(WebRTCService::kReconnectDelaysMs[index]);
}

QFuture<void> connectRun(bool fromTimer) {
  State& s = st();
  s.manualDisconnect = false;
  s.reconnectTimer.stop();
  setState(WebRTCState::connecting);
  // Each run gets a number; its continuation does nothing once connect() or disconnect() has
  // bumped it.
  const int run = ++s.connectRun;
  return WebIdentity::ownIdToken()
      .then(&s.context,
            [run, fromTimer](QFuture<QString> f) -> QFuture<void> {
              State& s = st();
              if (run != s.connectRun || s.manualDisconnect) return Futures::ready();
              QString token;
              try {
                token = f.result();
              } catch (...) {
                token.clear();
              }
              // Without a token the state becomes failed and no retry is scheduled.
              if (token.isEmpty()) {
                setState(WebRTCState::failed);
                return Futures::ready();
              }
              // Handlers are set afresh on each run, before connecting.
              s.signaling->onMessage = [](const QJsonObject& m) { handleSignalingMessage(m); };
              s.signaling->onError = [](const QString&) { scheduleReconnect(); };
              s.signaling->onDisconnected = [] {
                const WebRTCState now = st().state.value();
                // A drop while connecting or connected retries; after disconnect() or in a failed
                // state it does not.
                if (now == WebRTCState::connecting || now == WebRTCState::connected) scheduleReconnect();
              };
              // A user's connect() restarts the backoff; a timer run keeps it growing.
              if (!fromTimer) s.reconnectAttempts = 0;
              return s.signaling->connect(ApiConfig::signalingWsUrl(), token);
            })
      .unwrap();
}

// ---- sending ----

QList<QPointer<RtcDataChannel>> openVerifiedChannels() {
  // Only channels whose client is verified and that are open right now.
  QList<QPointer<RtcDataChannel>> out;
  State& s = st();
  for (const auto& [id, entry] : s.connections) {
    if (s.verified.contains(id) && entry->channel && entry->channel->state() == RtcChannelState::open) {
      out.append(entry->channel);
    }
  }
  return out;
}

// Sends one memo's files, one piece at a time, pausing after every send.
class MediaSender : public QObject {
 public:
  // Parented to the state's context and deleted by itself when finished; the promise starts here
  // so run() can hand out its future.
  MediaSender(QList<WebRTCProtocol::OutgoingFile> files, QString memoId)
      : QObject(&st().context), files_(std::move(files)), memoId_(std::move(memoId)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { step(); });
    promise_.start();
  }

  // step() sends the first messages at once, before run() returns.
  QFuture<bool> run() {
    QFuture<bool> f = promise_.future();
    step();
    return f;
  }

 private:
  // Ends the run: closes any open file, resolves the future with true or with the error, then
  // schedules its own deletion.
  void finish(std::exception_ptr error) {
    file_.close();
    if (error) {
      promise_.setException(error);
    } else {
      promise_.addResult(true);
    }
    promise_.finish();
    deleteLater();
  }
  void fail(const QString& message) { finish(std::make_exception_ptr(std::runtime_error(message.toStdString()))); }
  // 5 ms after each send, counted from when the previous pause ended rather than from now: the
  // time spent sending and in the event loop is part of the pause, so the pieces keep to the
  // protocol's pace instead of falling behind it.
  void pause() {
    if (!clock_.isValid()) clock_.start();
    // Example: due_ 100 and elapsed 103 give due_ 105 and a 2 ms wait; elapsed 120 gives due_ 120
    // and no wait. On the first call the clock starts at 0, so due_ becomes 5.
    due_ = std::max(due_ + WebRTCProtocol::kPauseAfterPieceMs, clock_.elapsed());
    timer_.start(static_cast<int>(std::max<qint64>(0, due_ - clock_.elapsed())));
  }

  // Any exception, from a read or from resolveMedia, ends the run with that error.
  void step() {
    try {
      stepInner();
    } catch (...) {
      finish(std::current_exception());
    }
  }

  // Opens and announces the next file when none is open, then sends one piece to one receiver and
  // pauses; after the last piece comes media-end, then the next file.
  void stepInner() {
    if (!file_.isOpen()) {
      // The next file that exists.
      while (next_ < files_.size()) {
        const WebRTCProtocol::OutgoingFile& f = files_[next_++];
        const QString path = PathService::resolveMedia(f.kind, f.storedPath);  // throws when it leaves its folder
        // Files missing on disk are skipped and the rest still go.
        if (!QFileInfo(path).isFile()) continue;
        file_.setFileName(path);
        if (!file_.open(QIODevice::ReadOnly)) throw std::runtime_error("A file of the memo cannot be read");
        current_ = f;
        size_ = file_.size();
        // Rounded up: 150000 bytes give 3 pieces of 65536, 65536 and 18928 bytes; an empty file
        // gives 0 pieces and goes straight to media-end.
        chunks_ = (size_ + WebRTCProtocol::kChunkBytes - 1) / WebRTCProtocol::kChunkBytes;
        piece_ = 0;
        receiver_ = 0;
        // Snapshot of the connection changes; any later change fails the run.
        generation_ = st().connectionsChanged;
        const QString name = QFileInfo(path).fileName();
        OrderedJsonObject start;
        start.insert(kType, QStringLiteral("media-start"));
        start.insert(QStringLiteral("memoId"), memoId_);
        start.insert(QStringLiteral("fileId"), f.fileId);
        start.insert(QStringLiteral("fileName"), name);
        start.insert(QStringLiteral("mimeType"), WebRTCProtocol::guessMimeType(name));
        // Numbers go out as JSON doubles.
        start.insert(QStringLiteral("totalSize"), static_cast<double>(size_));
        start.insert(QStringLiteral("totalChunks"), static_cast<double>(chunks_));
        const QString text = WebRTCProtocol::encode(start);
        // media-start reaches the channels open now; receivers are looked up again for every
        // piece.
        for (const auto& r : openVerifiedChannels()) r->sendText(text);
        break;
      }
      if (!file_.isOpen()) return finish(nullptr);
    }
    if (st().connectionsChanged != generation_) {
      return fail(QStringLiteral("The connections to web pages changed while a file was being sent"));
    }
    if (piece_ < chunks_) {
      const QList<QPointer<RtcDataChannel>> to = openVerifiedChannels();
      for (const auto& r : to) {
        // One full channel holds back every receiver; pause() tries the piece again later.
        if (r->bufferedAmount() > kMaxBufferedBytes) return pause();  // let the channel drain
      }
      // The piece is read once and kept across pauses, so every receiver gets the same bytes.
      if (pieceBytes_.isEmpty()) {
        const qint64 want = std::min(WebRTCProtocol::kChunkBytes, size_ - piece_ * WebRTCProtocol::kChunkBytes);
        pieceBytes_ = file_.read(want);
        if (pieceBytes_.size() != want) throw std::runtime_error("A file of the memo cannot be read");
      }
      // One receiver per step, each send followed by a pause.
      if (receiver_ < to.size()) {
        to[receiver_++]->sendBinary(pieceBytes_);
        return pause();
      }
      // Every receiver has the piece, so the next one starts without a pause; with no open
      // verified channel the piece advances unsent.
      receiver_ = 0;
      pieceBytes_.clear();
      piece_ += 1;
      return step();
    }
    OrderedJsonObject end;
    end.insert(kType, QStringLiteral("media-end"));
    end.insert(QStringLiteral("fileId"), current_.fileId);
    // The checksum is sent empty.
    end.insert(QStringLiteral("checksum"), QString());
    const QString text = WebRTCProtocol::encode(end);
    for (const auto& r : openVerifiedChannels()) r->sendText(text);
    file_.close();
    // Next file, or finish when none is left.
    step();
  }

  QList<WebRTCProtocol::OutgoingFile> files_;
  QString memoId_;
  QPromise<bool> promise_;
  QTimer timer_;
  QFile file_;
  WebRTCProtocol::OutgoingFile current_{};
  // Index of the next file to try; receiver_ counts sends of the current piece.
  qsizetype next_ = 0;
  qint64 size_ = 0, chunks_ = 0, piece_ = 0;
  qsizetype receiver_ = 0;
  QByteArray pieceBytes_;
  quint64 generation_ = 0;
  QElapsedTimer clock_;
  qint64 due_ = 0;
};

}  // namespace

Observable<WebRTCState>& WebRTCService::stateNotifier() { return st().state; }
Observable<QList<WebPeer>>& WebRTCService::peersNotifier() { return st().peers; }

QFuture<void> WebRTCService::connect() { return connectRun(false); }

void WebRTCService::disconnect() {
  State& s = st();
  // manualDisconnect blocks the reconnect timer and the onDisconnected retry; the connectRun bump
  // stops a connect() still waiting for its token.
  s.manualDisconnect = true;
  s.connectRun += 1;
  s.reconnectTimer.stop();
  s.iceTimer.stop();
  s.signaling->disconnect();
  for (const auto& [id, entry] : s.connections) retire(entry);
  s.connections.clear();
  // Makes any MediaSender under way fail on its next step.
  s.connectionsChanged += 1;
  s.early.clear();
  s.verified.clear();
  // Dropping the transfers removes their temporary files.
  s.receiving.clear();
  s.peerList.clear();
  s.ownClientId.reset();
  publishPeers();
  setState(WebRTCState::disconnected);
}

QFuture<bool> WebRTCService::sendMemo(const Memo& memo) {
  // Memos with secured parts are refused here, and nothing is sent without a verified open
  // channel.
  if (!WebRTCProtocol::canSendToWeb(memo)) return Futures::ready(false);
  const QList<QPointer<RtcDataChannel>> to = openVerifiedChannels();
  if (to.isEmpty()) return Futures::ready(false);
  const QString text = WebRTCProtocol::encode(WebRTCProtocol::memoToWebJson(memo));
  // Measured in UTF-8 bytes, as each channel's largest message is compared below.
  const qint64 bytes = text.toUtf8().size();
  int took = 0;
  for (const auto& r : to) {
    if (bytes > r->maxMessageSize()) continue;  // that page could not take it whole
    took += r->sendText(text) ? 1 : 0;
  }
  // False when no channel took the text; otherwise the future ends true once every file has gone,
  // or fails with the sender's error.
  if (took == 0) return Futures::ready(false);
  auto* sender = new MediaSender(WebRTCProtocol::outgoingFiles(memo), memo.id);
  return sender->run();
}

void WebRTCService::setOnMemoReceived(std::function<void()> callback) { st().onMemoReceived = std::move(callback); }
const std::function<void()>& WebRTCService::onMemoReceived() { return st().onMemoReceived; }

void WebRTCService::setPeerConnectionFactoryForTest(RtcPeerConnectionFactory factory) { st().factory = std::move(factory); }
void WebRTCService::handleSignalingMessageForTest(const QJsonObject& message) { handleSignalingMessage(message); }
QList<QJsonObject> WebRTCService::takeSentSignalingForTest() { return std::exchange(st().sentForTest, {}); }

RtcPeerConnection* WebRTCService::connectionForTest(const QString& clientId) {
  const EntryPtr e = entryFor(clientId);
  return e ? e->pc.get() : nullptr;
}

bool WebRTCService::isVerifiedForTest(const QString& clientId) { return st().verified.contains(clientId); }
// -1 when no reconnect is pending.
int WebRTCService::pendingReconnectDelayForTest() { return st().reconnectTimer.isActive() ? st().reconnectTimer.interval() : -1; }

// Does what the reconnect timer's slot does, without waiting.
void WebRTCService::fireReconnectForTest() {
  State& s = st();
  if (!s.reconnectTimer.isActive()) return;
  s.reconnectTimer.stop();
  if (!s.manualDisconnect) connectRun(true);
}

bool WebRTCService::iceTimerActiveForTest() { return st().iceTimer.isActive(); }

// Does what the ICE timer's slot does, without waiting.
void WebRTCService::fireIceTimerForTest() {
  State& s = st();
  if (!s.iceTimer.isActive()) return;
  s.iceTimer.stop();
  if (s.state.value() == WebRTCState::connecting) setState(WebRTCState::failed);
}

void WebRTCService::setOwnClientIdForTest(const QString& id) { st().ownClientId = id; }

void WebRTCService::resetForTest() {
  disconnect();
  State& s = st();
  // disconnect() left manualDisconnect set, so it is cleared here; connectRun and
  // connectionsChanged keep counting across resets.
  s.manualDisconnect = false;
  s.reconnectAttempts = 0;
  s.factory = nullptr;
  s.onMemoReceived = nullptr;
  s.sentForTest.clear();
  s.state.set(WebRTCState::disconnected);
}
