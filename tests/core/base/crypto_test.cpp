/*
 * Known-answer tests for the Crypto helpers (PBKDF2-HMAC-SHA-256, SHA-256, AES-256-GCM), followed
 * by behaviour checks: damaged GCM input, strict Base64 decoding, constant-time comparison and
 * wiping. The two helpers build SecureBytes from a C string or from hex, so expected values can be
 * written as hex. The GCM tests show how errors are split: tampered or short data gives an empty
 * optional, while a key or IV of the wrong size throws CryptoError.
 */
#include "core/base/crypto.h"

#include <gtest/gtest.h>

namespace {

// Copies strlen bytes, so the terminating zero is not part of the password.
SecureBytes bytesOf(const char* text) { return SecureBytes(text, std::strlen(text)); }
SecureBytes hexKey(const char* hex) { return SecureBytes::fromByteArray(QByteArray::fromHex(hex)); }

struct Pbkdf2Case {
  const char* password;
  const char* salt;
  int iterations;
  const char* expectedHex;
};

// RFC 7914, section 11 (PBKDF2-HMAC-SHA-256, 64 bytes).
TEST(CryptoTest, Pbkdf2KnownAnswers) {
  const Pbkdf2Case cases[] = {
      {"passwd", "salt", 1,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
  };
  for (const auto& c : cases) {
    // Derives 64 bytes; the password goes in as SecureBytes while the salt is a plain QByteArray.
    const SecureBytes dk = Crypto::pbkdf2HmacSha256(bytesOf(c.password), QByteArray(c.salt), c.iterations, 64);
    // Streaming the password names the failing case, since both cases run through one loop.
    EXPECT_EQ(dk.toByteArray().toHex(), QByteArray(c.expectedHex)) << c.password;
  }
}

TEST(CryptoTest, Sha256KnownAnswer) {
  EXPECT_EQ(Crypto::sha256(QByteArray("abc")).toHex(),
            QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  // Covers zero-length input, which must still produce a hash.
  EXPECT_EQ(Crypto::sha256(QByteArray()).toHex(),
            QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

// The published GCM test cases 13 and 15 (AES-256, 96-bit IV, no associated data).
TEST(CryptoTest, AesGcmKnownAnswers) {
  const SecureBytes zeroKey(32);
  // With an empty plaintext the sealed output is only the 16-byte GCM tag, hence 32 hex digits.
  EXPECT_EQ(Crypto::aesGcmEncrypt(zeroKey, QByteArray(12, '\0'), {}).toHex(),
            QByteArray("530f8afbc74536b9a963b4f1c4cb738b"));

  const SecureBytes key = hexKey("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const QByteArray iv = QByteArray::fromHex("cafebabefacedbaddecaf888");
  const QByteArray plain = QByteArray::fromHex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
      "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
  const QByteArray expected = QByteArray::fromHex(
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
      "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
      "b094dac5d93471bdec1a502270e3cc6c");
  // The output is the ciphertext followed by the tag: 64 plaintext bytes plus 16 tag bytes give
  // the 80 bytes expected here.
  EXPECT_EQ(Crypto::aesGcmEncrypt(key, iv, plain).toHex(), expected.toHex());

  const auto back = Crypto::aesGcmDecrypt(key, iv, expected);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->toByteArray(), plain);
}

TEST(CryptoTest, AesGcmRejectsAnyDamage) {
  const SecureBytes key = hexKey("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const QByteArray iv(12, '\x07');
  const QByteArray sealed = Crypto::aesGcmEncrypt(key, iv, "secret text");
  // The lowest bit of each byte is flipped in turn, in the ciphertext and the tag alike, and
  // authentication must fail every time.
  for (qsizetype i = 0; i < sealed.size(); ++i) {
    QByteArray bad = sealed;
    bad[i] = static_cast<char>(bad[i] ^ 0x01);
    EXPECT_FALSE(Crypto::aesGcmDecrypt(key, iv, bad).has_value()) << "byte " << i;
  }
  QByteArray otherIv = iv;
  otherIv[0] = 0;
  EXPECT_FALSE(Crypto::aesGcmDecrypt(key, otherIv, sealed).has_value());
  // 15 bytes is shorter than the tag; this gives an empty optional rather than an exception.
  EXPECT_FALSE(Crypto::aesGcmDecrypt(key, iv, sealed.left(15)).has_value());
  EXPECT_FALSE(Crypto::aesGcmDecrypt(key, iv, sealed.left(sealed.size() - 1)).has_value());
  // A 16-byte key, or a 16-byte IV on encryption, counts as misuse rather than damage and throws
  // instead.
  EXPECT_THROW(Crypto::aesGcmDecrypt(SecureBytes(16), iv, sealed), Crypto::CryptoError);
  EXPECT_THROW(Crypto::aesGcmEncrypt(key, QByteArray(16, '\0'), "x"), Crypto::CryptoError);
}

// Decoding is strict: padding is required, the bits left over in the last character must be zero,
// nothing may follow or sit inside the padding, and only the standard alphabet without blanks is
// accepted. In "YQ==" the Q leaves 0000 after the byte for "a", but in "YR==" the R leaves 0001,
// so that text is refused.
TEST(CryptoTest, StrictBase64) {
  struct Case {
    const char* text;
    std::optional<QByteArray> expected;
  };
  const Case cases[] = {
      {"", QByteArray()},
      {"YWJj", QByteArray("abc")},
      {"YWI=", QByteArray("ab")},
      {"YQ==", QByteArray("a")},
      {"+/+/", QByteArray::fromHex("fbffbf")},
      {"YQ", std::nullopt},       // padding missing
      {"YQ=", std::nullopt},
      {"Y===", std::nullopt},
      {"YR==", std::nullopt},     // unused bits set
      {"YW=j", std::nullopt},     // data after padding
      {"YQ==YWJj", std::nullopt}, // padding inside
      {"-_-_", std::nullopt},     // URL-safe alphabet
      {"YW J", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crypto::decodeBase64(QString::fromLatin1(c.text)), c.expected) << c.text;
  }
  // A non-ASCII letter is refused as well.
  EXPECT_FALSE(Crypto::decodeBase64(QString::fromUtf16(u"YW\u00E9J")).has_value());
}

TEST(CryptoTest, ConstantTimeEqualsAndWipe) {
  // Inputs of different length compare unequal, and two empty inputs compare equal.
  EXPECT_TRUE(Crypto::constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(Crypto::constantTimeEquals("abc", "abd"));
  EXPECT_FALSE(Crypto::constantTimeEquals("abc", "abcd"));
  EXPECT_TRUE(Crypto::constantTimeEquals({}, {}));

  QByteArray a("key bytes");
  QByteArray copy = a;  // shares the buffer until a write
  Crypto::wipe(copy);
  EXPECT_EQ(a, QByteArray("key bytes"));  // the other copy is left alone
  Crypto::wipe(a);
  // After wipe the array reports itself empty.
  EXPECT_TRUE(a.isEmpty());

  SecureBytes s = bytesOf("abcdef");
  // resize shrinks the buffer to its first three bytes.
  s.resize(3);
  EXPECT_EQ(s.toByteArray(), QByteArray("abc"));
  SecureBytes moved = std::move(s);
  // Moving leaves the source empty and the target holding the bytes.
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(moved.toBase64(), QByteArray("YWJj"));
}

}  // namespace
