/*
 * Grabs one decoded frame from a video with a GStreamer `playbin` whose video sink is a bin ending
 * in an `appsink` that receives RGBx frames. Pausing the pipeline makes it preroll a first frame.
 * Once the bus reports ASYNC_DONE, the preroll sample is pulled and copied into a `QImage`, and
 * the pipeline is set back to NULL before its references are dropped. GStreamer is initialised
 * once per process, and a failed initialisation makes every call return a null image.
 */
#include "core/media/video_thumbnailer.h"

#include <gst/gst.h>

#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace {

bool _gstReady() {
  static std::once_flag once;
  static bool ready = false;
  // `call_once` makes concurrent first calls from pool threads wait for a single `gst_init_check`,
  // and its result is kept for every later call.
  std::call_once(once, [] {
    GError* error = nullptr;
    ready = gst_init_check(nullptr, nullptr, &error);
    if (error) g_error_free(error);
  });
  return ready;
}

// Unrefs a GStreamer object at scope exit.
template <typename T, void (*Release)(T*)>
struct _Ref {
  T* p = nullptr;
  explicit _Ref(T* ptr) : p(ptr) {}
  ~_Ref() {
    if (p) Release(p);
  }
  _Ref(const _Ref&) = delete;
  _Ref& operator=(const _Ref&) = delete;
};

void _unrefObject(GstElement* e) { gst_object_unref(e); }
void _unrefBus(GstBus* b) { gst_object_unref(b); }
void _unrefSample(GstSample* s) { gst_sample_unref(s); }
void _unrefMessage(GstMessage* m) { gst_message_unref(m); }

}  // namespace

QImage VideoThumbnailer::firstFrame(const QString& videoPath, int maxHeight, int timeoutMs) {
  if (!_gstReady()) return {};
  const QFileInfo info(videoPath);
  if (!info.isFile()) return {};

  _Ref<GstElement, _unrefObject> pipeline(gst_element_factory_make("playbin", nullptr));
  if (!pipeline.p) return {};
  GError* error = nullptr;
  GstElement* sinkBin = gst_parse_bin_from_description(
      "videoconvert ! videoscale ! video/x-raw,format=RGBx,pixel-aspect-ratio=1/1 ! "
      "appsink name=thumbsink sync=false max-buffers=1",
      TRUE, &error);
  // The error, not a null return, decides failure, so a partial bin returned together with an
  // error is also released.
  if (error) {
    g_error_free(error);
    if (sinkBin) gst_object_unref(sinkBin);
    return {};
  }
  const QByteArray uri = QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded();
  // Video only, and a fake audio sink so that no sound device is ever opened.
  GstElement* silence = gst_element_factory_make("fakesink", nullptr);
  g_object_set(pipeline.p, "uri", uri.constData(), "video-sink", sinkBin, "flags", 0x1, nullptr);
  if (silence) g_object_set(pipeline.p, "audio-sink", silence, nullptr);

  _Ref<GstBus, _unrefBus> bus(gst_element_get_bus(pipeline.p));
  QImage frame;
  if (gst_element_set_state(pipeline.p, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE) {
    _Ref<GstMessage, _unrefMessage> message(gst_bus_timed_pop_filtered(
        bus.p, GstClockTime(timeoutMs) * GST_MSECOND,
        GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
    // A timeout gives a null message, and an error or end of stream gives another type; in each of
    // these cases no frame is taken and the image stays null.
    if (message.p && GST_MESSAGE_TYPE(message.p) == GST_MESSAGE_ASYNC_DONE) {
      GstElement* appsink = gst_bin_get_by_name(GST_BIN(sinkBin), "thumbsink");
      GstSample* raw = nullptr;
      if (appsink) {
        g_signal_emit_by_name(appsink, "pull-preroll", &raw);
        gst_object_unref(appsink);
      }
      _Ref<GstSample, _unrefSample> sample(raw);
      GstCaps* caps = sample.p ? gst_sample_get_caps(sample.p) : nullptr;
      GstBuffer* buffer = sample.p ? gst_sample_get_buffer(sample.p) : nullptr;
      int width = 0;
      int height = 0;
      if (caps && buffer && gst_caps_get_size(caps) > 0) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
      }
      GstMapInfo map;
      if (width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // At 4 bytes per pixel, each row is already 4-byte aligned: a width of 321 gives a stride
        // of 1284.
        const qsizetype stride = qsizetype(width) * 4;  // RGBx rows need no padding
        if (map.size >= gsize(stride) * gsize(height)) {
          // `copy()` detaches the pixels from the mapped buffer, which is unmapped and released
          // right after.
          frame = QImage(map.data, width, height, stride, QImage::Format_RGBX8888).copy();
        }
        gst_buffer_unmap(buffer, &map);
      }
    }
  }
  // Reached on every path past the bus wait, so the pipeline is stopped before the scoped
  // references release it.
  gst_element_set_state(pipeline.p, GST_STATE_NULL);
  if (frame.isNull()) return {};
  // For example, a 1920x1080 frame with a `maxHeight` of 200 becomes about 356x200, keeping the
  // aspect ratio.
  if (frame.height() > maxHeight) frame = frame.scaledToHeight(maxHeight, Qt::SmoothTransformation);
  return frame;
}
