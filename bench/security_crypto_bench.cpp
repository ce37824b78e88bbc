// Key derivation and segment encryption, each beside the bare OpenSSL call it is built on.
#include <openssl/evp.h>

#include <QCoreApplication>
#include <QMap>
#include <QThread>
#include <chrono>
#include <cstdio>

#include "core/security/security_service.h"
#include "core/base/crypto.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs f reps times and returns the fastest single run in milliseconds; with reps of 1 it is one
// plain timing, which main uses so that two calls can take turns.
template <typename F>
double bestMs(int reps, F&& f) {
  double best = 1e300;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

// Settings live in a QMap, the memo list is always empty and the memo writes do nothing, while
// secrets always read as absent and every write or removal completes at once.
class MemoryStorage : public SecurityStorage {
 public:
  std::optional<QString> setting(const QString& key) override {
    return settings.contains(key) ? std::optional<QString>(settings.value(key)) : std::nullopt;
  }
  void setSetting(const QString& key, const std::optional<QString>& value) override {
    if (value) settings.insert(key, *value);
  }
  QList<MemoPtr> allMemos() override { return {}; }
  void updateMemo(const MemoPtr&) override {}
  void restoreMemo(const MemoPtr&) override {}
  QFuture<std::optional<QString>> readSecret(const QString&) override {
    return QtFuture::makeReadyFuture(std::optional<QString>());
  }
  QFuture<void> writeSecret(const QString&, const QString&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> removeSecret(const QString&) override { return QtFuture::makeReadyFuture(); }
  QMap<QString, QString> settings;
};

// Turns the event loop in slices of up to 5 ms and yields the thread until the future is finished.
template <typename T>
void wait(const QFuture<T>& f) {
  while (!f.isFinished()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::yieldCurrentThread();
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  // 1. One key derivation at the real iteration count.
  const QByteArray salt = Crypto::randomBytes(32);
  // 21 is the character count of the text, so no terminating zero is included.
  const SecureBytes password("correct horse battery", 21);
  // Alternated, best of three each, so that both see the same machine load.
  double ours = 1e300;
  double bare = 1e300;
  for (int i = 0; i < 3; ++i) {
    // Each call times a single run, and the minimum over the three rounds gives the best of three.
    ours = std::min(ours, bestMs(1, [&] { (void)Crypto::pbkdf2HmacSha256(password, salt, SecurityService::kIterations); }));
    bare = std::min(bare, bestMs(1, [&] {
      unsigned char out[32];
      PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                        SecurityService::kIterations, EVP_sha256(), 32, out);
    }));
  }
  std::printf("key derivation (%d iterations): %.1f ms, bare PKCS5_PBKDF2_HMAC %.1f ms, ratio %.2f\n",
              SecurityService::kIterations, ours, bare, ours / bare);

  // 2. 10k segments through the service, against bare EVP AES-256-GCM on the same texts.
  auto storage = std::make_shared<MemoryStorage>();
  // Setup below runs at an iteration count of 1, which keeps the real derivation cost out of the
  // segment timings.
  SecurityService::setStorage(storage);
  SecurityService::setIterationsForTest(1);
  wait(SecurityService::setupPassword("bench"));

  constexpr int kSegments = 10000;
  QStringList plain;
  // Each number is padded to four digits (7 gives "0007"), so all 10000 texts have the same
  // length.
  for (int i = 0; i < kSegments; ++i) plain << QStringLiteral("card 1234-5678-9012-%1 memo text").arg(i, 4, 10, QChar('0'));
  QStringList sealed;
  const double enc = bestMs(3, [&] {
    // Cleared on each run so that it ends with exactly kSegments sealed texts, which the decrypt
    // timing reads.
    sealed.clear();
    for (const QString& p : plain) sealed << SecurityService::encryptText(p);
  });
  const double dec = bestMs(3, [&] {
    for (const QString& s : sealed) (void)SecurityService::decryptText(s);
  });

  // Only the first byte is set and the rest are zero; these values do not affect the timing.
  unsigned char key[32] = {1};
  unsigned char iv[12] = {2};
  const double bareEnc = bestMs(3, [&] {
    for (const QString& p : plain) {
      const QByteArray utf8 = p.toUtf8();
      // GCM output is as long as its input, so the extra 16 bytes hold the tag that the control
      // call copies in after the ciphertext.
      QByteArray out(utf8.size() + 16, Qt::Uninitialized);
      // Creating and freeing a context for each text is counted inside the timing.
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      int len = 0;
      EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, iv);
      EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                        reinterpret_cast<const unsigned char*>(utf8.constData()), static_cast<int>(utf8.size()));
      EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &len);
      EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + utf8.size());
      EVP_CIPHER_CTX_free(ctx);
    }
  });
  std::printf("encrypt %d segments: %.1f ms (%.2f us each), bare EVP %.1f ms, ratio %.2f\n", kSegments, enc,
              enc * 1000 / kSegments, bareEnc, enc / bareEnc);
  // No bare decrypt is measured, so this ratio is against the bare encrypt.
  std::printf("decrypt %d segments: %.1f ms (%.2f us each), ratio to bare EVP encrypt %.2f\n", kSegments, dec,
              dec * 1000 / kSegments, dec / bareEnc);
  // Clears the service's state and drops its storage before exit.
  SecurityService::resetForTest();
  SecurityService::setStorage(nullptr);
  return 0;
}
