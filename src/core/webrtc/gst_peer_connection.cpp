// GStreamer's headers come first: GLib uses names that Qt's keywords would replace.
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "core/webrtc/gst_peer_connection.h"

#include <QCoreApplication>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>
#include <stdexcept>

// Threads: webrtcbin emits its signals and settles its promises on threads of its own. Those
// callbacks only copy what they were given and post a function to the application object, so
// everything that follows runs on the UI thread, in the order the stack reported it. What a
// callback needs outlives it: it holds a shared reference (released by GLib only after a
// running handler has returned), and the UI-side objects it reaches are looked up on the UI
// thread, where alone they are created and destroyed.

namespace {

// Initialisation is tried once per process in a static lambda. A failure is remembered, so every
// later constructor throws without retrying. gst_is_initialized skips the init when the host has
// already done it.
void ensureGstreamer() {
  static const bool ready = [] {
    GError* error = nullptr;
    const bool ok = gst_is_initialized() || gst_init_check(nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return ok;
  }();
  if (!ready) throw std::runtime_error("GStreamer cannot be initialised");
}

// Queued to the application object, so fn runs on its thread in the order posted. Callers post
// only copies and shared pointers, never the stack's own arguments.
void toUiThread(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// Destroy notify given to GLib. It deletes the heap shared_ptr held as signal data, dropping that
// reference when the handler is disconnected or its instance finalised.
template <typename T>
void freeShared(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<T>*>(data);
}

template <typename T>
gulong connectShared(gpointer instance, const char* signal, GCallback callback, const std::shared_ptr<T>& target) {
  return g_signal_connect_data(instance, signal, callback, new std::shared_ptr<T>(target), &freeShared<T>, GConnectFlags(0));
}

// Every other state the stack reports, connecting included, maps to connecting.
RtcChannelState channelState(GstWebRTCDataChannelState s) {
  switch (s) {
    case GST_WEBRTC_DATA_CHANNEL_STATE_OPEN: return RtcChannelState::open;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSING: return RtcChannelState::closing;
    case GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED: return RtcChannelState::closed;
    default: return RtcChannelState::connecting;
  }
}

// "stun:host:port" as webrtcbin wants it ("stun://host:port").
QString stunUri(const QString& server) {
  if (server.startsWith(QLatin1String("stun://"))) return server;
  if (server.startsWith(QLatin1String("stun:"))) return QStringLiteral("stun://") + server.mid(5);
  return QStringLiteral("stun://") + server;
}

QString sdpText(const GstWebRTCSessionDescription* desc) {
  if (!desc || !desc->sdp) return {};
  gchar* text = gst_sdp_message_as_text(desc->sdp);
  const QString out = QString::fromUtf8(text);
  g_free(text);
  return out;
}

// The "a=mid" of m-line `index` of an SDP text; the index itself when there is none.
QString mediaId(const QString& sdp, int index) {
  // Counting starts at -1, so the first m= line is index 0. Only an a=mid line after the index'th
  // m= line and before the next one matches. trimmed strips the \r of CRLF lines.
  int mline = -1;
  for (const QString& raw : sdp.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("m="))) {
      ++mline;
    } else if (mline == index && line.startsWith(QLatin1String("a=mid:"))) {
      return line.mid(6);
    }
  }
  // With no a=mid in that section, the index itself is used as text, for example "0".
  return QString::number(index);
}

// The largest message the other side accepts, from its SDP (65536 when it names none).
qint64 maxMessageSizeOf(const QString& sdp) {
  for (const QString& raw : sdp.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    // The first usable line wins. mid(19) skips the 19 characters of "a=max-message-size:".
    // Negative or unparsable values fall through, so a later line or 65536 is used.
    if (line.startsWith(QLatin1String("a=max-message-size:"))) {
      bool ok = false;
      const qint64 v = line.mid(19).toLongLong(&ok);
      if (ok && v > 0) return v;
      if (ok && v == 0) return qint64(1) << 30;  // 0: no limit of its own
    }
  }
  return 65536;
}

class GstDataChannel;

// What the stack's callbacks of one channel share with the UI side.
struct ChannelLink {
  explicit ChannelLink(GstWebRTCDataChannel* c) : channel(GST_WEBRTC_DATA_CHANNEL(gst_object_ref(c))) {}
  ~ChannelLink() { gst_object_unref(channel); }

  GstWebRTCDataChannel* channel;
  std::vector<gulong> handlers;  // set once, before the link reaches the UI thread
  // UI thread only:
  GstDataChannel* target = nullptr;
  // started is set by start(), and gone by the wrapper's destructor. After gone, events are
  // dropped rather than held.
  bool started = false;
  bool gone = false;
  // Events that arrive before the wrapper exists or before start() wait here in arrival order.
  std::deque<std::function<void(GstDataChannel*)>> held;

  void deliver(std::function<void(GstDataChannel*)> event);
  void connectSignals(const std::shared_ptr<ChannelLink>& self);
};

// State, label and buffered amount are read from the stack's properties on each call. Received
// events come in only through ChannelLink::deliver on the UI thread.
class GstDataChannel final : public RtcDataChannel {
 public:
  GstDataChannel(std::shared_ptr<ChannelLink> link, qint64 maxMessageSize)
      : link_(std::move(link)), maxMessageSize_(maxMessageSize) {
    // Registering as target lets deliver reach this wrapper instead of holding events.
    link_->target = this;
  }

  // Marks the link gone and empties its queue, so events already posted to the UI thread find no
  // target.
  ~GstDataChannel() override {
    link_->target = nullptr;
    link_->gone = true;
    link_->held.clear();
  }

  RtcChannelState state() const override {
    GstWebRTCDataChannelState s = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(link_->channel, "ready-state", &s, nullptr);
    return channelState(s);
  }

  QString label() const override {
    gchar* label = nullptr;
    g_object_get(link_->channel, "label", &label, nullptr);
    const QString out = QString::fromUtf8(label);
    g_free(label);
    return out;
  }

  bool sendText(const QString& text) override {
    // Refused unless the channel is open. Any GError is freed, and only the boolean reaches the
    // caller.
    if (state() != RtcChannelState::open) return false;
    GError* error = nullptr;
    const QByteArray utf8 = text.toUtf8();
    const bool ok = gst_webrtc_data_channel_send_string_full(link_->channel, utf8.constData(), &error);
    if (error) g_error_free(error);
    return ok;
  }

  bool sendBinary(const QByteArray& bytes) override {
    if (state() != RtcChannelState::open) return false;
    GError* error = nullptr;
    // g_bytes_new copies the data, and the GBytes reference taken here is released after the send
    // call.
    GBytes* data = g_bytes_new(bytes.constData(), static_cast<gsize>(bytes.size()));
    const bool ok = gst_webrtc_data_channel_send_data_full(link_->channel, data, &error);
    g_bytes_unref(data);
    if (error) g_error_free(error);
    return ok;
  }

  qint64 bufferedAmount() const override {
    guint64 amount = 0;
    g_object_get(link_->channel, "buffered-amount", &amount, nullptr);
    return static_cast<qint64>(amount);
  }

  qint64 maxMessageSize() const override { return maxMessageSize_; }
  void setMaxMessageSize(qint64 size) { maxMessageSize_ = size; }

  void close() override { gst_webrtc_data_channel_close(link_->channel); }

  // Marks the link started and replays held events in order. The queue is swapped out first, so it
  // is not changed while it is iterated.
  void start() override {
    link_->started = true;
    std::deque<std::function<void(GstDataChannel*)>> held;
    held.swap(link_->held);
    for (auto& event : held) {
      // Replay stops as soon as the link no longer targets this wrapper.
      if (link_->target != this) return;
      event(this);
    }
  }

  // Open, close, error and ready-state notifications can all report the same state; only a change
  // from the last emitted value is emitted. lastState_ starts at connecting, so a first connecting
  // report stays silent.
  void emitState() {
    const RtcChannelState s = state();
    if (s == lastState_) return;
    lastState_ = s;
    emit stateChanged(s);
  }
  void emitText(const QString& text) { emit textReceived(text); }
  void emitBinary(const QByteArray& bytes) { emit binaryReceived(bytes); }

 private:
  std::shared_ptr<ChannelLink> link_;
  qint64 maxMessageSize_;
  RtcChannelState lastState_ = RtcChannelState::connecting;
};

void ChannelLink::deliver(std::function<void(GstDataChannel*)> event) {
  // Runs on the UI thread.
  if (gone) return;
  // Before the wrapper exists or before start(), events are queued; once started they run at once.
  if (!target || !started) {
    held.push_back(std::move(event));
    return;
  }
  event(target);
}

void ChannelLink::connectSignals(const std::shared_ptr<ChannelLink>& self) {
  using Link = std::shared_ptr<ChannelLink>;
  // onState serves both on-open and on-close. The unary + turns each captureless lambda into the
  // plain C function GLib needs. Each handler copies the shared_ptr into the posted function, so
  // the link lives until the UI thread has run it.
  auto onState = +[](GstWebRTCDataChannel*, Link* link) {
    toUiThread([l = *link] { l->deliver([](GstDataChannel* c) { c->emitState(); }); });
  };
  handlers.push_back(connectShared(channel, "on-open", G_CALLBACK(onState), self));
  handlers.push_back(connectShared(channel, "on-close", G_CALLBACK(onState), self));
  handlers.push_back(connectShared(channel, "on-error", G_CALLBACK(+[](GstWebRTCDataChannel*, GError*, Link* link) {
                  toUiThread([l = *link] { l->deliver([](GstDataChannel* c) { c->emitState(); }); });
                }),
                self));
  handlers.push_back(connectShared(channel, "notify::ready-state", G_CALLBACK(+[](GObject*, GParamSpec*, Link* link) {
                  toUiThread([l = *link] { l->deliver([](GstDataChannel* c) { c->emitState(); }); });
                }),
                self));
  handlers.push_back(connectShared(channel, "on-message-string", G_CALLBACK(+[](GstWebRTCDataChannel*, gchar* text, Link* link) {
                  // A null string arrives as empty text. The copy is made here, on the stack
                  // thread, and only the copy is posted.
                  QString t = QString::fromUtf8(text ? text : "");
                  toUiThread([l = *link, t = std::move(t)] { l->deliver([t](GstDataChannel* c) { c->emitText(t); }); });
                }),
                self));
  handlers.push_back(connectShared(channel, "on-message-data", G_CALLBACK(+[](GstWebRTCDataChannel*, GBytes* data, Link* link) {
                  gsize size = 0;
                  const void* bytes = data ? g_bytes_get_data(data, &size) : nullptr;
                  // Null data with size 0 gives an empty QByteArray.
                  QByteArray copy(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
                  toUiThread([l = *link, copy = std::move(copy)] {
                    l->deliver([copy](GstDataChannel* c) { c->emitBinary(copy); });
                  });
                }),
                self));
}

// Disconnecting makes GLib run freeShared for each handler, dropping its reference to the link.
void disconnectChannel(const std::shared_ptr<ChannelLink>& link) {
  for (gulong id : link->handlers) g_signal_handler_disconnect(link->channel, id);
  link->handlers.clear();
}

}  // namespace

// What the stack's callbacks of one connection share with the UI side.
struct GstPeerConnection::Impl {
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;
  GstPeerConnection* owner = nullptr;  // UI thread only
  std::vector<gulong> handlers;
  std::vector<std::shared_ptr<ChannelLink>> links;  // UI thread only
};

namespace {

using ImplPtr = std::shared_ptr<GstPeerConnection::Impl>;

// Called only while webrtc is still set, so the handler ids are disconnected from the element they
// were connected to.
void disconnectAll(GstPeerConnection::Impl& d) {
  if (d.webrtc) {
    for (gulong id : d.handlers) g_signal_handler_disconnect(d.webrtc, id);
  }
  d.handlers.clear();
  for (const auto& link : d.links) disconnectChannel(link);
}

// Heap context owned by the GstPromise and freed by the destroy notify given in makePromise.
struct PromiseCtx {
  std::function<void(GstPromise*)> done;  // runs on a stack thread
};

GstPromise* makePromise(std::function<void(GstPromise*)> done) {
  return gst_promise_new_with_change_func(
      +[](GstPromise* promise, gpointer data) { static_cast<PromiseCtx*>(data)->done(promise); },
      new PromiseCtx{std::move(done)}, +[](gpointer data) { delete static_cast<PromiseCtx*>(data); });
}

// Runs in the change function, after the promise has its result, so the wait returns at once. An
// empty result means success; any text is the error.
QString errorOf(GstPromise* promise, const char* what) {
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return QStringLiteral("%1: no reply").arg(QLatin1String(what));
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    const QString text = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(error ? error->message : "error"));
    if (error) g_error_free(error);
    return text;
  }
  return {};
}

template <typename T>
void failPromise(QPromise<T>& promise, const QString& message) {
  promise.setException(std::make_exception_ptr(std::runtime_error(message.toStdString())));
  promise.finish();
}

}  // namespace

GstPeerConnection::GstPeerConnection(const QStringList& iceServers) : d_(std::make_shared<Impl>()) {
  ensureGstreamer();
  d_->owner = this;
  d_->pipeline = gst_pipeline_new(nullptr);
  d_->webrtc = gst_element_factory_make("webrtcbin", nullptr);
  // A constructor that throws runs no destructor, so whatever was created is released here before
  // throwing.
  if (!d_->pipeline || !d_->webrtc) {
    if (d_->webrtc) gst_object_unref(d_->webrtc);
    if (d_->pipeline) gst_object_unref(d_->pipeline);
    d_->pipeline = d_->webrtc = nullptr;
    throw std::runtime_error("GStreamer's webrtcbin is not installed");
  }
  // The bin takes the element's floating reference, so only the pipeline is unreffed later.
  gst_bin_add(GST_BIN(d_->pipeline), d_->webrtc);
  // Max-bundle puts all media on a single transport.
  g_object_set(d_->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
  // webrtcbin takes one STUN server; the first configured one is used.
  if (!iceServers.isEmpty() && !iceServers.first().isEmpty()) {
    g_object_set(d_->webrtc, "stun-server", stunUri(iceServers.first()).toUtf8().constData(), nullptr);
  }

  // The candidate line and m-line index are copied on the stack thread. The media id is looked up
  // later on the UI thread from the local description at that moment, falling back to the index.
  d_->handlers.push_back(connectShared(d_->webrtc, "on-ice-candidate", G_CALLBACK(+[](GstElement*, guint mline, gchar* candidate, ImplPtr* d) {
                  QString line = QString::fromUtf8(candidate ? candidate : "");
                  const int index = static_cast<int>(mline);
                  toUiThread([d = *d, line = std::move(line), index] {
                    GstPeerConnection* self = d->owner;
                    // A connection closed in the meantime has a null owner and webrtc, and the
                    // candidate is dropped.
                    if (!self || !d->webrtc) return;
                    GstWebRTCSessionDescription* local = nullptr;
                    g_object_get(d->webrtc, "local-description", &local, nullptr);
                    const QString mid = mediaId(sdpText(local), index);
                    if (local) gst_webrtc_session_description_free(local);
                    emit self->iceCandidate(RtcIceCandidate{line, mid, index});
                  });
                }),
                d_));
  d_->handlers.push_back(connectShared(d_->webrtc, "on-data-channel", G_CALLBACK(+[](GstElement*, GstWebRTCDataChannel* channel, ImplPtr* d) {
                  // Listen to the channel here, on the stack's thread, so that no message is
                  // missed; its events wait on the UI side until the owner calls start().
                  auto link = std::make_shared<ChannelLink>(channel);
                  link->connectSignals(link);
                  toUiThread([d = *d, link] {
                    GstPeerConnection* self = d->owner;
                    // If the connection closed before this ran, the link's handlers are
                    // disconnected and no wrapper is made.
                    if (!self) {
                      disconnectChannel(link);
                      return;
                    }
                    d->links.push_back(link);
                    // The message size limit comes from the remote description as it stands now,
                    // or 65536 when there is none.
                    auto* wrapped = new GstDataChannel(link, maxMessageSizeOf(self->remoteDescriptionSdp()));
                    wrapped->setParent(self);
                    emit self->dataChannel(wrapped);
                  });
                }),
                d_));
  // Shared by both notify signals. It carries no state; listeners query the connection for it.
  auto onState = +[](GObject*, GParamSpec*, ImplPtr* d) {
    toUiThread([d = *d] {
      if (GstPeerConnection* self = d->owner) emit self->connectionStateChanged();
    });
  };
  d_->handlers.push_back(connectShared(d_->webrtc, "notify::connection-state", G_CALLBACK(onState), d_));
  d_->handlers.push_back(connectShared(d_->webrtc, "notify::ice-connection-state", G_CALLBACK(onState), d_));

  // Handlers are disconnected before the pipeline is released, dropping their Impl references.
  if (gst_element_set_state(d_->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    disconnectAll(*d_);
    gst_object_unref(d_->pipeline);
    d_->pipeline = d_->webrtc = nullptr;
    throw std::runtime_error("The WebRTC pipeline cannot start");
  }
}

GstPeerConnection::~GstPeerConnection() {
  // The channels' objects go with this one (children); close() lets the stack go.
  QFuture<void> stopped = close();
  Q_UNUSED(stopped);
}

RtcPeerConnectionFactory GstPeerConnection::factory() {
  return [](const QStringList& iceServers) -> std::unique_ptr<RtcPeerConnection> {
    return std::make_unique<GstPeerConnection>(iceServers);
  };
}

RtcDataChannel* GstPeerConnection::createDataChannel(const QString& label) {
  if (!d_->webrtc) throw std::runtime_error("The peer connection is closed");
  // Ordered and reliable (no lifetime, no retransmit limit), announced in-band; the stack picks
  // the stream id.
  GstStructure* options = gst_structure_new("application/data-channel", "ordered", G_TYPE_BOOLEAN, TRUE,
                                            "protocol", G_TYPE_STRING, "sctp", "negotiated", G_TYPE_BOOLEAN, FALSE,
                                            nullptr);
  GstWebRTCDataChannel* channel = nullptr;
  // The returned channel reference is dropped right after, since ChannelLink takes its own.
  g_signal_emit_by_name(d_->webrtc, "create-data-channel", label.toUtf8().constData(), options, &channel);
  gst_structure_free(options);
  if (!channel) throw std::runtime_error("The data channel cannot be created");
  auto link = std::make_shared<ChannelLink>(channel);
  gst_object_unref(channel);
  link->connectSignals(link);
  d_->links.push_back(link);
  auto* wrapped = new GstDataChannel(link, 65536);
  wrapped->setParent(this);
  // The other side's limit is known once its answer is set.
  connect(this, &RtcPeerConnection::connectionStateChanged, wrapped, [this, wrapped] {
    const QString remote = remoteDescriptionSdp();
    if (!remote.isEmpty()) wrapped->setMaxMessageSize(maxMessageSizeOf(remote));
  });
  return wrapped;
}

namespace {

QFuture<QString> makeDescription(const ImplPtr& d, bool offer) {
  // The QPromise is shared with the stack callback. The reply is read on the stack thread, and the
  // promise is settled on the UI thread.
  auto promise = std::make_shared<QPromise<QString>>();
  promise->start();
  QFuture<QString> future = promise->future();
  if (!d->webrtc) {
    failPromise(*promise, QStringLiteral("The peer connection is closed"));
    return future;
  }
  GstPromise* p = makePromise([promise, offer](GstPromise* gp) {
    const QString error = errorOf(gp, offer ? "create offer" : "create answer");
    QString sdp;
    if (error.isEmpty()) {
      GstWebRTCSessionDescription* desc = nullptr;
      gst_structure_get(gst_promise_get_reply(gp), offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
      sdp = sdpText(desc);
      if (desc) gst_webrtc_session_description_free(desc);
    }
    toUiThread([promise, error, sdp] {
      // A reply with no error but no SDP text also fails the future.
      if (!error.isEmpty() || sdp.isEmpty()) {
        failPromise(*promise, error.isEmpty() ? QStringLiteral("no description") : error);
        return;
      }
      promise->addResult(sdp);
      promise->finish();
    });
  });
  // The promise reference taken at creation is dropped right after emitting; the future is settled
  // by the change function.
  g_signal_emit_by_name(d->webrtc, offer ? "create-offer" : "create-answer", nullptr, p);
  gst_promise_unref(p);
  return future;
}

QFuture<void> applyDescription(const ImplPtr& d, bool local, const QString& type, const QString& sdp) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> future = promise->future();
  if (!d->webrtc) {
    failPromise(*promise, QStringLiteral("The peer connection is closed"));
    return future;
  }
  if (type != QLatin1String("offer") && type != QLatin1String("answer")) {
    failPromise(*promise, QStringLiteral("Unknown description type"));
    return future;
  }
  GstSDPMessage* message = nullptr;
  gst_sdp_message_new(&message);
  const QByteArray text = sdp.toUtf8();
  // Text that does not parse, or that parses with no media line, is refused before the stack sees
  // it.
  if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()), static_cast<guint>(text.size()), message) != GST_SDP_OK ||
      gst_sdp_message_medias_len(message) == 0) {
    gst_sdp_message_free(message);
    failPromise(*promise, QStringLiteral("The SDP text cannot be read"));
    return future;
  }
  // The description takes over the parsed message, so freeing the description after the emit also
  // frees the message.
  GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(
      type == QLatin1String("offer") ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
  GstPromise* p = makePromise([promise, local](GstPromise* gp) {
    const QString error = errorOf(gp, local ? "set local description" : "set remote description");
    toUiThread([promise, error] {
      if (!error.isEmpty()) {
        failPromise(*promise, error);
        return;
      }
      promise->finish();
    });
  });
  g_signal_emit_by_name(d->webrtc, local ? "set-local-description" : "set-remote-description", desc, p);
  gst_promise_unref(p);
  gst_webrtc_session_description_free(desc);
  return future;
}

}  // namespace

QFuture<QString> GstPeerConnection::createOffer() { return makeDescription(d_, true); }
QFuture<QString> GstPeerConnection::createAnswer() { return makeDescription(d_, false); }

QFuture<void> GstPeerConnection::setLocalDescription(const QString& type, const QString& sdp) {
  return applyDescription(d_, true, type, sdp);
}

QFuture<void> GstPeerConnection::setRemoteDescription(const QString& type, const QString& sdp) {
  return applyDescription(d_, false, type, sdp);
}

// Empty when the connection is closed or no remote description is set.
QString GstPeerConnection::remoteDescriptionSdp() const {
  if (!d_->webrtc) return {};
  GstWebRTCSessionDescription* desc = nullptr;
  g_object_get(d_->webrtc, "remote-description", &desc, nullptr);
  const QString out = sdpText(desc);
  if (desc) gst_webrtc_session_description_free(desc);
  return out;
}

void GstPeerConnection::addIceCandidate(const RtcIceCandidate& candidate) {
  if (!d_->webrtc) throw std::runtime_error("The peer connection is closed");
  if (candidate.sdpMLineIndex < 0) throw std::runtime_error("Bad media line index");
  // Trimmed, with an optional leading "a=" removed: "a=candidate:1 1 udp ..." becomes "candidate:1
  // 1 udp ...". Anything else throws.
  QString line = candidate.candidate.trimmed();
  if (line.startsWith(QLatin1String("a="))) line = line.mid(2);
  if (!line.startsWith(QLatin1String("candidate:"))) throw std::runtime_error("Not a candidate line");
  g_signal_emit_by_name(d_->webrtc, "add-ice-candidate", static_cast<guint>(candidate.sdpMLineIndex), line.toUtf8().constData());
}

RtcSignalingState GstPeerConnection::signalingState() const {
  // A closed connection reports closed without asking the stack; unmapped stack states become
  // other.
  if (!d_->webrtc) return RtcSignalingState::closed;
  GstWebRTCSignalingState s = GST_WEBRTC_SIGNALING_STATE_STABLE;
  g_object_get(d_->webrtc, "signaling-state", &s, nullptr);
  switch (s) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE: return RtcSignalingState::stable;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return RtcSignalingState::haveLocalOffer;
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return RtcSignalingState::haveRemoteOffer;
    case GST_WEBRTC_SIGNALING_STATE_CLOSED: return RtcSignalingState::closed;
    default: return RtcSignalingState::other;
  }
}

QFuture<void> GstPeerConnection::close() {
  // The first call clears pipeline, so later calls, including the destructor's, return a ready
  // future.
  if (!d_->pipeline) return QtFuture::makeReadyFuture();
  // Channels are asked to close and every handler is disconnected before owner is cleared.
  // Callbacks already queued then find owner null.
  for (const auto& link : d_->links) gst_webrtc_data_channel_close(link->channel);
  disconnectAll(*d_);
  d_->owner = nullptr;
  GstElement* pipeline = d_->pipeline;
  d_->pipeline = nullptr;
  d_->webrtc = nullptr;
  // Stopping the pipeline waits for the stack's threads: not on the UI thread. The links stay
  // referenced until then.
  return QtConcurrent::run([pipeline, links = d_->links] {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  });
}
