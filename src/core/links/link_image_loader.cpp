/*
 * Turns a link card's image address into a decoded image. The address must be http or https and
 * pass UrlGuard. It is fetched through GuardedHttpClient with a body cap of kMaxBytes and decoded
 * on a pool thread. The result is then handed back to the application object's thread. Each
 * address's future is cached in one shared State. Eviction goes by insertion order, and the test
 * hooks swap the policy or wipe the state.
 */
#include "core/links/link_image_loader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "core/links/link_preview_service.h"
#include "core/links/url_guard.h"

namespace {

// cache and order hold the same addresses, since load adds each address to both at once and only a
// cache miss adds one.
struct State {
  std::optional<HttpFetchPolicy> testPolicy;
  QHash<QString, QFuture<QImage>> cache;
  QList<QString> order;  // oldest first
};

State& state() {
  static State s;
  return s;
}

// A test policy keeps its own timeout, but the body cap is always kMaxBytes and truncation is
// always off, so a cut-short image fails instead of decoding partially.
HttpFetchPolicy policy() {
  HttpFetchPolicy p = state().testPolicy.value_or(HttpFetchPolicy{});
  p.maxBodyBytes = LinkImageLoader::kMaxBytes;
  p.truncateBody = false;
  if (!state().testPolicy) p.timeoutMs = LinkImageLoader::kTimeoutMs;
  return p;
}

std::optional<QUrl> fetchableUrl(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
  if (!UrlGuard::isAllowedTarget(url)) return std::nullopt;
  return url;
}

}  // namespace

bool LinkImageLoader::isFetchable(const QString& address) { return fetchableUrl(address).has_value(); }

QImage LinkImageLoader::decode(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) return {};
  // The product is taken in qint64 so large sides cannot overflow int: 8000 by 6000 gives
  // 48,000,000, which is above kMaxPixels, so the image is refused before any pixel is read.
  if (static_cast<qint64>(size.width()) * size.height() > kMaxPixels) return {};
  // This keeps the aspect ratio: 3200 by 1000 decodes at 1600 by 500, and std::max keeps a 3200 by
  // 1 image at height 1 instead of 0.
  if (size.width() > kMaxWidth) reader.setScaledSize(QSize(kMaxWidth, std::max(1, size.height() * kMaxWidth / size.width())));
  QImage image = reader.read();
  return image;
}

QFuture<QImage> LinkImageLoader::load(const QString& address) {
  State& s = state();
  auto cached = s.cache.constFind(address);
  // A hit returns the stored future even while it is still running, so concurrent requests for one
  // address share a single fetch.
  if (cached != s.cache.constEnd()) return *cached;

  QFuture<QImage> future;
  const std::optional<QUrl> url = fetchableUrl(address);
  if (!url) {
    // Unfetchable addresses are cached too, as an already finished null image.
    future = QtFuture::makeReadyFuture(QImage());
  } else {
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"User-Agent", LinkPreviewService::kBrowserUserAgent},
        {"Accept", "image/*"},
    };
    // The last .then runs on this object's thread, so callers get the image back on the UI thread
    // and not on the pool thread.
    QObject* ui = QCoreApplication::instance();
    future = GuardedHttpClient::get(*url, headers, policy())
                 .then(QtFuture::Launch::Async,
                       [](const HttpResponse& response) {
                         if (!response.ok() || response.status < 200 || response.status >= 300) return QImage();
                         return decode(response.body);
                       })
                 .onFailed([] { return QImage(); })
                 .then(ui, [](const QImage& image) { return image; });
  }
  s.cache.insert(address, future);
  // A hit does not move an address in order: with kCacheEntries 200, the 201st new address evicts
  // the first one inserted, however often it was used.
  s.order.append(address);
  while (s.order.size() > kCacheEntries) s.cache.remove(s.order.takeFirst());
  return future;
}

void LinkImageLoader::setFetchPolicyForTest(const HttpFetchPolicy& p) { state().testPolicy = p; }

void LinkImageLoader::resetForTest() {
  state().testPolicy.reset();
  state().cache.clear();
  state().order.clear();
}
