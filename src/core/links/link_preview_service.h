#pragma once

#include <QFuture>
#include <QString>

#include "core/links/link_preview_data.h"
#include "core/links/guarded_http_client.h"

// Link cards: fetches a page once, reads its Open Graph tags (or its title) and keeps the result
// in the box "linkCache" under the exact URL. Never fails: whatever goes wrong, the caller gets
// the fallback preview (the URL and its domain), which is not cached. Static members only;
// UI thread.
//
// Fetches go through GuardedHttpClient: besides the quick check of the URL's text, the host is
// resolved and every address that is not public (loopback, private, link-local, unique-local,
// the mesh range, multicast, unspecified) is refused, every redirect is checked again, and the
// body is cut at 2 MiB.
class LinkPreviewService {
 public:
  static constexpr const char* kCacheBox = "linkCache";
  static constexpr const char* kCacheVersionKey = "_cacheVersion";
  static constexpr int kCacheVersion = 3;
  static constexpr int kRequestTimeoutMs = 8000;
  static constexpr const char* kCrawlerUserAgent =
      "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)";
  static constexpr const char* kBrowserUserAgent =
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 Safari/537.36";

  // Opens "linkCache"; when "_cacheVersion" is not the integer 3, empties the box and stores 3.
  // Store errors are thrown; previews are then fetched without the cache.
  static void init();

  // The preview of `url`; the future finishes on the UI thread and never fails.
  static QFuture<LinkPreviewData> fetchPreview(const QString& url);

  // The preview with only `url` and its domain.
  static LinkPreviewData fallbackPreview(const QString& url);

  // Tests point fetches at a loopback server through their own resolver and address policy.
  static void setFetchPolicyForTest(const HttpFetchPolicy& policy);
  // Forgets the cache box reference and the test policy.
  static void resetForTest();
};
