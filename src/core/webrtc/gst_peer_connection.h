#pragma once

#include "core/webrtc/rtc_peer_connection.h"

// Peer connections on GStreamer's webrtcbin: one pipeline holding one webrtcbin per connection,
// data channels only. webrtcbin calls back on its own threads; every callback is handed to the
// UI thread (the thread that made the connection) before it touches anything.
class GstPeerConnection : public RtcPeerConnection {
 public:
  // Initialises GStreamer when nobody has yet. Throws std::runtime_error when webrtcbin (or
  // the ICE plugin it needs) is missing.
  explicit GstPeerConnection(const QStringList& iceServers);
  ~GstPeerConnection() override;

  static RtcPeerConnectionFactory factory();

  RtcDataChannel* createDataChannel(const QString& label) override;
  QFuture<QString> createOffer() override;
  QFuture<QString> createAnswer() override;
  QFuture<void> setLocalDescription(const QString& type, const QString& sdp) override;
  QFuture<void> setRemoteDescription(const QString& type, const QString& sdp) override;
  QString remoteDescriptionSdp() const override;
  void addIceCandidate(const RtcIceCandidate& candidate) override;
  RtcSignalingState signalingState() const override;
  QFuture<void> close() override;

  struct Impl;

 private:
  std::shared_ptr<Impl> d_;
};
