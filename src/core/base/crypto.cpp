/*
 * Wraps OpenSSL 3 for key derivation, hashing, AES-256-GCM sealing and opening, random bytes,
 * constant-time comparison, strict Base64 decoding and wiping. Failures inside OpenSSL throw
 * CryptoError, while a failed tag check or malformed Base64 returns nullopt. Cipher contexts are
 * owned by a unique_ptr with a custom deleter, so each throw or early return frees them. The
 * streaming Sha256 keeps its EVP_MD_CTX behind an opaque pointer and restarts it after each
 * result. Small random requests draw from a per-thread pool that is refilled when it runs short or
 * after a fork.
 */
#include "core/base/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <pthread.h>

#include <atomic>

#include <cstring>
#include <memory>

namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

CipherCtx newCtx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw Crypto::CryptoError("cipher context allocation failed");
  return ctx;
}

// Fetched once: an implicit fetch on every init costs more than sealing a short segment. The
// default IV length of GCM is the 12 bytes used here, so key and IV go in with one init.
const EVP_CIPHER* aes256Gcm() {
  // The static is initialised once, so a failed fetch leaves it null and every later call throws
  // again; a fetched cipher is kept for the life of the process.
  static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  if (!cipher) throw Crypto::CryptoError("AES-256-GCM is not available");
  return cipher;
}

void checkKeyAndIv(const SecureBytes& key, const QByteArray& iv) {
  // Checked before any OpenSSL call, since init reads exactly 32 key bytes and relies on GCM's
  // default 12-byte IV.
  if (key.size() != static_cast<size_t>(Crypto::kKeyLength)) throw Crypto::CryptoError("AES-256 needs a 32-byte key");
  if (iv.size() != Crypto::kIvLength) throw Crypto::CryptoError("AES-GCM needs a 12-byte IV");
}

// Returns -1 for '=' as for any byte outside the alphabet; decodeBase64 handles padding before
// calling it.
int base64Value(char16_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

SecureBytes Crypto::pbkdf2HmacSha256(const SecureBytes& password, const QByteArray& salt, int iterations, int length) {
  // Checked before the size_t cast, which would turn a negative length into a huge allocation.
  if (iterations < 1 || length < 1) throw CryptoError("invalid key derivation parameters");
  SecureBytes out(static_cast<size_t>(length));
  static const char empty = 0;
  // Passes a non-null pointer to a valid byte even when the password is empty.
  const char* pw = password.empty() ? &empty : reinterpret_cast<const char*>(password.data());
  if (PKCS5_PBKDF2_HMAC(pw, static_cast<int>(password.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(), length, out.data()) != 1) {
    throw CryptoError("key derivation failed");
  }
  return out;
}

QByteArray Crypto::sha256(const uint8_t* data, size_t size) {
  QByteArray out(kSha256Length, Qt::Uninitialized);
  unsigned int len = 0;
  static const uint8_t empty = 0;
  if (EVP_Digest(size ? data : &empty, size, reinterpret_cast<unsigned char*>(out.data()), &len, EVP_sha256(),
                 nullptr) != 1 ||
      len != static_cast<unsigned int>(kSha256Length)) {
    throw CryptoError("SHA-256 failed");
  }
  return out;
}

QByteArray Crypto::sha256(const QByteArray& data) {
  return sha256(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size()));
}

Crypto::Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1) {
    throw CryptoError("SHA-256 failed");
  }
}

Crypto::Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Crypto::Sha256::add(const char* data, qint64 size) {
  // A size of zero or less adds nothing instead of being cast to a huge size_t.
  if (size > 0 && EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, static_cast<size_t>(size)) != 1) {
    throw CryptoError("SHA-256 failed");
  }
}

QByteArray Crypto::Sha256::result() {
  QByteArray out(kSha256Length, Qt::Uninitialized);
  unsigned int len = 0;
  auto* ctx = static_cast<EVP_MD_CTX*>(ctx_);
  // Re-initialising right after finalising lets the same object hash a new stream; a failure in
  // either step throws.
  if (EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
      EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    throw CryptoError("SHA-256 failed");
  }
  return out;
}

QByteArray Crypto::aesGcmEncrypt(const SecureBytes& key, const QByteArray& iv, const QByteArray& plaintext) {
  checkKeyAndIv(key, iv);
  CipherCtx ctx = newCtx();
  const auto* ivp = reinterpret_cast<const unsigned char*>(iv.constData());
  if (EVP_EncryptInit_ex(ctx.get(), aes256Gcm(), nullptr, key.data(), ivp) != 1) {
    throw CryptoError("encryption setup failed");
  }
  // GCM ciphertext is as long as the plaintext, and the tag is written right after it.
  QByteArray out(plaintext.size() + kTagLength, Qt::Uninitialized);
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int len = 0;
  int total = 0;
  // An empty plaintext skips the update, so the result is just the 16-byte tag.
  if (!plaintext.isEmpty()) {
    if (EVP_EncryptUpdate(ctx.get(), o, &len, reinterpret_cast<const unsigned char*>(plaintext.constData()),
                          static_cast<int>(plaintext.size())) != 1) {
      throw CryptoError("encryption failed");
    }
    total = len;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), o + total, &len) != 1) throw CryptoError("encryption failed");
  total += len;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLength, o + total) != 1) {
    throw CryptoError("encryption failed");
  }
  // Trims the buffer to the bytes actually written plus the tag.
  out.resize(total + kTagLength);
  return out;
}

std::optional<SecureBytes> Crypto::aesGcmDecrypt(const SecureBytes& key, const QByteArray& iv,
                                                 const QByteArray& ciphertextAndTag) {
  checkKeyAndIv(key, iv);
  // Short input is treated like a failed authentication, not an OpenSSL error, so it returns
  // nullopt instead of throwing.
  if (ciphertextAndTag.size() < kTagLength) return std::nullopt;
  const qsizetype ctLen = ciphertextAndTag.size() - kTagLength;
  const auto* in = reinterpret_cast<const unsigned char*>(ciphertextAndTag.constData());
  CipherCtx ctx = newCtx();
  if (EVP_DecryptInit_ex(ctx.get(), aes256Gcm(), nullptr, key.data(),
                         reinterpret_cast<const unsigned char*>(iv.constData())) != 1) {
    throw CryptoError("decryption setup failed");
  }
  // The buffer is wiped on every path that does not hand it out.
  SecureBytes plain(static_cast<size_t>(ctLen));
  int len = 0;
  int total = 0;
  if (ctLen > 0) {
    if (EVP_DecryptUpdate(ctx.get(), plain.data(), &len, in, static_cast<int>(ctLen)) != 1) return std::nullopt;
    total = len;
  }
  // The expected tag must be set before Final, which verifies it; ctrl takes a non-const pointer,
  // hence the const_cast.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLength,
                          const_cast<unsigned char*>(in + ctLen)) != 1) {
    return std::nullopt;
  }
  // With an empty ciphertext, plain has no storage to write into, so Final gets this scratch
  // block.
  uint8_t finalBlock[16];
  // Final fails on a tag mismatch, so plaintext is only handed out after the tag has verified.
  if (EVP_DecryptFinal_ex(ctx.get(), ctLen > 0 ? plain.data() + total : finalBlock, &len) != 1) return std::nullopt;
  total += len;
  plain.resize(static_cast<size_t>(total));
  return plain;
}

// Each RAND_bytes call costs a few microseconds of locking and fork checks, more than sealing a
// short segment; small requests (IVs, salts) are served from a per-thread block of CSPRNG output.
// Served bytes are wiped from the block, and a block filled before a fork is thrown away in the
// child (a generation bumped by an atfork handler; getpid is a system call on every use), so no
// two requests ever get the same bytes.
namespace {
std::atomic<unsigned> forkGeneration{1};
void bumpForkGeneration() { forkGeneration.fetch_add(1); }
}  // namespace

QByteArray Crypto::randomBytes(int n) {
  static const bool registered = pthread_atfork(nullptr, nullptr, &bumpForkGeneration) == 0;
  (void)registered;
  constexpr int kBlock = 4096;
  struct Pool {
    unsigned char bytes[kBlock];
    // A new pool counts as used up, so the first request on each thread refills it.
    int used = kBlock;
    unsigned generation = 0;
    ~Pool() { OPENSSL_cleanse(bytes, sizeof bytes); }
  };
  thread_local Pool pool;
  QByteArray out(n, Qt::Uninitialized);
  if (n <= 0) return out;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // Requests over 1024 bytes go straight to RAND_bytes so they never drain the pool.
  if (n > kBlock / 4) {
    if (RAND_bytes(o, n) != 1) throw CryptoError("secure random source failed");
    return out;
  }
  const unsigned generation = forkGeneration.load();
  // Leftover bytes are dropped on refill: with used at 4000 and n at 100, only 96 remain, so a
  // fresh block is drawn and served from offset 0.
  if (pool.generation != generation || kBlock - pool.used < n) {
    if (RAND_bytes(pool.bytes, kBlock) != 1) {
      // After a failed refill the pool is marked empty, so the next call tries again instead of
      // serving stale bytes.
      pool.used = kBlock;
      throw CryptoError("secure random source failed");
    }
    pool.used = 0;
    pool.generation = generation;
  }
  std::memcpy(o, pool.bytes + pool.used, static_cast<size_t>(n));
  OPENSSL_cleanse(pool.bytes + pool.used, static_cast<size_t>(n));
  pool.used += n;
  return out;
}

bool Crypto::constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  if (a.isEmpty()) return true;
  return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

std::optional<QByteArray> Crypto::decodeBase64(const QString& text) {
  const qsizetype n = text.size();
  // Also admits the empty text, which decodes to an empty array.
  if (n % 4 != 0) return std::nullopt;
  QByteArray out;
  out.reserve(n / 4 * 3);
  for (qsizetype i = 0; i < n; i += 4) {
    const bool last = i + 4 == n;
    int v[4];
    int pad = 0;
    for (int j = 0; j < 4; ++j) {
      const char16_t c = text.at(i + j).unicode();
      // '=' is padding only in the third or fourth place of the last group; anywhere else
      // base64Value rejects it, so "T===" fails.
      if (c == '=' && last && j >= 2) {
        v[j] = 0;
        ++pad;
        continue;
      }
      // A character after padding in the same group, as in "TQ=A", is rejected.
      if (pad > 0) return std::nullopt;  // data after padding
      v[j] = base64Value(c);
      if (v[j] < 0) return std::nullopt;
    }
    const uint32_t word = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    // Unused bits of the last character must be zero, so one text stands for one byte string.
    if (pad == 1 && (word & 0xFF) != 0) return std::nullopt;
    if (pad == 2 && (word & 0xFFFF) != 0) return std::nullopt;
    out.append(static_cast<char>((word >> 16) & 0xFF));
    // Two pad characters leave one byte, one leaves two, none leaves three.
    if (pad < 2) out.append(static_cast<char>((word >> 8) & 0xFF));
    if (pad < 1) out.append(static_cast<char>(word & 0xFF));
  }
  return out;
}

void Crypto::wipe(QByteArray& a) {
  if (!a.isEmpty()) OPENSSL_cleanse(a.data(), static_cast<size_t>(a.size()));
  a.clear();
}

void Crypto::wipe(QString& s) {
  // size() counts 16-bit QChar units, so the byte count is twice that.
  if (!s.isEmpty()) OPENSSL_cleanse(s.data(), static_cast<size_t>(s.size()) * sizeof(QChar));
  s.clear();
}
