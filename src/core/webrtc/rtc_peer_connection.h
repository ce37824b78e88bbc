#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// What the web-peer service asks of the WebRTC stack: peer connections with one data channel,
// SDP offers and answers, ICE candidates. Every callback arrives on the thread that owns the
// object (the UI thread), whatever thread the stack itself used.

enum class RtcSignalingState { stable, haveLocalOffer, haveRemoteOffer, closed, other };
enum class RtcChannelState { connecting, open, closing, closed };

struct RtcIceCandidate {
  QString candidate;  // the candidate line ("candidate:...")
  QString sdpMid;
  int sdpMLineIndex = 0;
  bool operator==(const RtcIceCandidate&) const = default;
};

class RtcDataChannel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~RtcDataChannel() override = default;

  virtual RtcChannelState state() const = 0;
  virtual QString label() const = 0;
  // False when the channel is not open or the stack refused the message.
  virtual bool sendText(const QString& text) = 0;
  virtual bool sendBinary(const QByteArray& bytes) = 0;
  // Bytes handed to the channel and not yet sent.
  virtual qint64 bufferedAmount() const = 0;
  // The largest message the other side accepts.
  virtual qint64 maxMessageSize() const = 0;
  virtual void close() = 0;

  // Events are held until the owner has connected to them and called start().
  virtual void start() = 0;

 signals:
  void stateChanged(RtcChannelState state);
  void textReceived(const QString& text);
  void binaryReceived(const QByteArray& bytes);
};

class RtcPeerConnection : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~RtcPeerConnection() override = default;

  // The offering side's channel (label, ordered and reliable; the stack picks the stream id).
  virtual RtcDataChannel* createDataChannel(const QString& label) = 0;
  // Complete with the SDP text, or fail with std::runtime_error.
  virtual QFuture<QString> createOffer() = 0;
  virtual QFuture<QString> createAnswer() = 0;
  // type: "offer" or "answer".
  virtual QFuture<void> setLocalDescription(const QString& type, const QString& sdp) = 0;
  virtual QFuture<void> setRemoteDescription(const QString& type, const QString& sdp) = 0;
  // The remote SDP text, empty when none is set.
  virtual QString remoteDescriptionSdp() const = 0;
  // Throws std::runtime_error when the stack refuses the candidate.
  virtual void addIceCandidate(const RtcIceCandidate& candidate) = 0;
  virtual RtcSignalingState signalingState() const = 0;
  // Ends the connection; completes once the stack has let it go.
  virtual QFuture<void> close() = 0;

 signals:
  void iceCandidate(const RtcIceCandidate& candidate);
  // A channel the other side announced. Channels belong to their connection.
  void dataChannel(RtcDataChannel* channel);
  void connectionStateChanged();
};

// Makes peer connections; the ICE servers are "stun:host:port" texts.
using RtcPeerConnectionFactory = std::function<std::unique_ptr<RtcPeerConnection>(const QStringList& iceServers)>;
