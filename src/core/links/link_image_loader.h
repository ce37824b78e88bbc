#pragma once

#include <QFuture>
#include <QImage>
#include <QString>
#include <QUrl>

#include "core/links/guarded_http_client.h"

// Images of link cards, named by the `imageUrl` of a link preview, that is by a web page. They
// are fetched like the previews themselves: http and https only, through GuardedHttpClient (every
// resolved address checked, redirects checked again), with a body cap, and decoded off the UI
// thread with a cap on their pixel count. Each address is fetched once while the app runs
// (up to kCacheEntries addresses are kept). Static members only; UI thread.
class LinkImageLoader {
 public:
  static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
  static constexpr qint64 kMaxPixels = 40'000'000;  // what may be decoded at all
  static constexpr int kMaxWidth = 1600;             // larger images are scaled down on decoding
  static constexpr int kTimeoutMs = 15000;
  static constexpr int kCacheEntries = 200;

  // The image at `address`; a null image when the address may not be fetched, the fetch fails or
  // the bytes are not an image. Finishes on the UI thread and never fails.
  static QFuture<QImage> load(const QString& address);

  // Whether `address` may be fetched at all (http or https and the URL checks of link previews).
  static bool isFetchable(const QString& address);

  // Decodes image bytes as the loader does (any thread).
  static QImage decode(const QByteArray& bytes);

  static void setFetchPolicyForTest(const HttpFetchPolicy& policy);
  // Forgets the cache and the test policy.
  static void resetForTest();
};
