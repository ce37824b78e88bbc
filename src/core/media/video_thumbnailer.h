#pragma once

#include <QImage>
#include <QString>

// The first frame of a video file, decoded with GStreamer. Blocking: run it off the UI thread.
class VideoThumbnailer {
 public:
  // The frame at 0 ms, scaled (aspect kept, square pixels) to at most `maxHeight` pixels high;
  // a null image when the file is no video GStreamer can decode or `timeoutMs` pass first.
  static QImage firstFrame(const QString& videoPath, int maxHeight, int timeoutMs = 10000);
};
