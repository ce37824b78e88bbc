/*
 * Provides hand-driven WebRTC peers and data channels so signaling code can run without a real
 * media stack. FakePeer::factory() builds FakePeer objects, records each in the static made() list
 * and removes it again when it is destroyed. A peer parents every FakeChannel it creates or
 * announces, and channel points at the latest. Offers and answers are fixed strings, and setting a
 * local description only updates the signaling state. setRemoteDescription parks a promise that
 * completeRemote finishes, right away when autoCompleteRemote is set. Channels accept sends only
 * while open and emit signals when the test calls setState or receive.
 */
#pragma once

#include <QList>
#include <QPromise>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include "core/webrtc/rtc_peer_connection.h"

// A WebRTC stack the test drives by hand: descriptions and candidates are recorded, a remote
// description completes when the test says so, channels change state when told.
class FakeChannel : public RtcDataChannel {
 public:
  using RtcDataChannel::RtcDataChannel;
  RtcChannelState state() const override { return state_; }
  QString label() const override { return label_; }
  // Sent frames are kept for the test to inspect. A send returns false unless the test has moved
  // the channel to open.
  bool sendText(const QString& text) override {
    if (state_ != RtcChannelState::open) return false;
    texts.append(text);
    return true;
  }
  bool sendBinary(const QByteArray& bytes) override {
    if (state_ != RtcChannelState::open) return false;
    binaries.append(bytes);
    return true;
  }
  qint64 bufferedAmount() const override { return 0; }
  qint64 maxMessageSize() const override { return maxMessage; }
  void close() override { setState(RtcChannelState::closed); }
  void start() override {}

  // Emits stateChanged only on a real change. A repeated setState with the same value, or close()
  // on a closed channel, signals nothing.
  void setState(RtcChannelState s) {
    if (s == state_) return;
    state_ = s;
    emit stateChanged(s);
  }
  void receive(const QString& text) { emit textReceived(text); }
  void receive(const QByteArray& bytes) { emit binaryReceived(bytes); }

  QString label_;
  QStringList texts;
  QList<QByteArray> binaries;
  qint64 maxMessage = 262144;

 private:
  // New channels begin connecting, so sends fail until the test opens them.
  RtcChannelState state_ = RtcChannelState::connecting;
};

class FakePeer : public RtcPeerConnection {
 public:
  // Every connection the factory made, oldest first (the test owns none of them).
  static QList<FakePeer*>& made() {
    // Function-local static so every test sees one shared list.
    static QList<FakePeer*> list;
    return list;
  }
  static RtcPeerConnectionFactory factory() {
    return [](const QStringList& servers) -> std::unique_ptr<RtcPeerConnection> {
      auto p = std::make_unique<FakePeer>();
      p->iceServers = servers;
      made().append(p.get());
      // Removing the peer on destroyed keeps made() free of pointers to deleted peers, whoever
      // deletes them.
      QObject::connect(p.get(), &QObject::destroyed, [raw = p.get()] { made().removeAll(raw); });
      return p;
    };
  }

  RtcDataChannel* createDataChannel(const QString& label) override {
    // The channel is a child of the peer, and a later call overwrites channel with the new one.
    channel = new FakeChannel(this);
    channel->label_ = label;
    return channel;
  }
  QFuture<QString> createOffer() override { return QtFuture::makeReadyFuture(QStringLiteral("offer-sdp")); }
  QFuture<QString> createAnswer() override { return QtFuture::makeReadyFuture(QStringLiteral("answer-sdp")); }
  QFuture<void> setLocalDescription(const QString& type, const QString&) override {
    // Setting a local offer moves to haveLocalOffer; any other type returns to stable.
    signaling = type == QLatin1String("offer") ? RtcSignalingState::haveLocalOffer : RtcSignalingState::stable;
    return QtFuture::makeReadyFuture();
  }
  // A fresh promise replaces any earlier pending one, and the type and SDP are held until
  // completion.
  QFuture<void> setRemoteDescription(const QString& type, const QString& sdp) override {
    pendingRemote = std::make_shared<QPromise<void>>();
    pendingRemote->start();
    pendingType = type;
    pendingSdp = sdp;
    QFuture<void> f = pendingRemote->future();
    // With autoCompleteRemote off, the returned future stays running until the test calls
    // completeRemote.
    if (autoCompleteRemote) completeRemote();
    return f;
  }
  QString remoteDescriptionSdp() const override { return remote; }
  void addIceCandidate(const RtcIceCandidate& c) override {
    // A candidate string of "refused" throws, so tests can exercise a caller whose addIceCandidate
    // fails.
    if (c.candidate == QLatin1String("refused")) throw std::runtime_error("refused");
    added.append(c);
  }
  RtcSignalingState signalingState() const override { return signaling; }
  QFuture<void> close() override {
    closed = true;
    return QtFuture::makeReadyFuture();
  }

  // Does nothing when no remote description is pending. Otherwise it commits the parked SDP and
  // sets haveRemoteOffer for an offer or stable for anything else. It clears pendingRemote before
  // finishing it, so a second call is a no-op.
  void completeRemote() {
    if (!pendingRemote) return;
    remote = pendingSdp;
    signaling = pendingType == QLatin1String("offer") ? RtcSignalingState::haveRemoteOffer : RtcSignalingState::stable;
    std::exchange(pendingRemote, nullptr)->finish();
  }
  // The other side announced a channel.
  FakeChannel* announceChannel() {
    channel = new FakeChannel(this);
    channel->label_ = QStringLiteral("tavio");
    emit dataChannel(channel);
    return channel;
  }

  QStringList iceServers;
  FakeChannel* channel = nullptr;
  RtcSignalingState signaling = RtcSignalingState::stable;
  QString remote;
  QList<RtcIceCandidate> added;
  bool closed = false;
  bool autoCompleteRemote = true;
  std::shared_ptr<QPromise<void>> pendingRemote;
  QString pendingType, pendingSdp;
};
