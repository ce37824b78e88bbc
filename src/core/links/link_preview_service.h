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
// body is cut at 2 MiB. The page is read on the thread pool.
//
// The cache is bounded: each field is cut to what a card can show (`capped`), and beyond
// kMaxEntries the oldest entry is evicted; entries already stored are cut at `init`.
class LinkPreviewService {
 public:
  static constexpr const char* kCacheBox = "linkCache";
  static constexpr const char* kCacheVersionKey = "_cacheVersion";
  // When each cached URL was stored (URL -> sequence number), for evicting the oldest first.
  static constexpr const char* kCacheOrderBox = "linkCacheOrder";
  static constexpr int kCacheVersion = 3;
  static constexpr int kRequestTimeoutMs = 8000;
  // What a cached preview may hold: a card shows one line of title and of description, and an
  // image address longer than this is no image worth loading. At most kMaxEntries previews are
  // cached; the oldest goes first.
  static constexpr qsizetype kMaxTitleLength = 300;
  static constexpr qsizetype kMaxDescriptionLength = 1000;
  static constexpr qsizetype kMaxImageUrlLength = 2048;
  static constexpr int kMaxEntries = 500;
  static constexpr const char* kCrawlerUserAgent =
      "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)";
  static constexpr const char* kBrowserUserAgent =
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.0.0 Safari/537.36";

  // Opens "linkCache" (and its order box); when "_cacheVersion" is not the integer 3, empties the
  // box and stores 3. Cuts stored entries to the caps and evicts beyond the entry cap. Store
  // errors are thrown; previews are then fetched without the cache.
  static void init();

  // The preview of `url`; the future finishes on the UI thread and never fails.
  static QFuture<LinkPreviewData> fetchPreview(const QString& url);

  // `data` with its title and description cut and an over-long image address left out.
  static LinkPreviewData capped(const LinkPreviewData& data);

  // The preview with only `url` and its domain.
  static LinkPreviewData fallbackPreview(const QString& url);

  // Tests point fetches at a loopback server through their own resolver and address policy.
  static void setFetchPolicyForTest(const HttpFetchPolicy& policy);
  // Forgets the cache box reference and the test policy.
  static void resetForTest();
};
