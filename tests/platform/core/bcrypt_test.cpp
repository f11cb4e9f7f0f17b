// The cryptographic primitives: SHA-256 and its HMAC against the published
// test vectors, fed whole and in pieces; random bytes that differ; and the
// arguments the real calls refuse.
#include <gtest/gtest.h>

#include <bcrypt.h>

#include <string>
#include <vector>

namespace {

std::string Hex(const unsigned char* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += std::string{kDigits[p[i] >> 4], kDigits[p[i] & 15]};
    return s;
}

// The hash of text, fed in pieces of iPiece bytes (0: whole), keyed when
// key is given.
std::string Hash(const std::string& text, const std::string* key, size_t iPiece) {
    BCRYPT_ALG_HANDLE hAlg = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&hAlg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                          key ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0),
              STATUS_SUCCESS);
    BCRYPT_HASH_HANDLE hHash = nullptr;
    std::string k = key ? *key : "";
    EXPECT_EQ(BCryptCreateHash(hAlg, &hHash, nullptr, 0, key ? reinterpret_cast<PUCHAR>(&k[0]) : nullptr,
                               static_cast<ULONG>(k.size()), 0),
              STATUS_SUCCESS);
    std::string t = text;
    for (size_t i = 0; i < t.size();) {
        size_t n = iPiece ? std::min(iPiece, t.size() - i) : t.size();
        EXPECT_EQ(BCryptHashData(hHash, reinterpret_cast<PUCHAR>(&t[i]), static_cast<ULONG>(n), 0), STATUS_SUCCESS);
        i += n;
    }
    unsigned char out[32];
    EXPECT_EQ(BCryptFinishHash(hHash, out, sizeof out, 0), STATUS_SUCCESS);
    BCryptDestroyHash(hHash);
    BCryptCloseAlgorithmProvider(hAlg, 0);
    return Hex(out, sizeof out);
}

TEST(BCrypt, Sha256AndItsHmacGiveThePublishedValues) {
    const std::string jefe = "Jefe", keyAA(131, '\xaa');
    struct Case {
        std::string text;
        const std::string* key;
        const char* hex;
    } cases[] = {
        {"abc", nullptr, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"", nullptr, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // RFC 4231, cases 2 and 6 (a key longer than the block)
        {"what do ya want for nothing?", &jefe, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"Test Using Larger Than Block-Size Key - Hash Key First", &keyAA,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (size_t iPiece : {size_t(0), size_t(1), size_t(7)}) EXPECT_EQ(Hash(c.text, c.key, iPiece), c.hex);
    }
}

TEST(BCrypt, RandomBytesDifferAndBadArgumentsAreRefused) {
    unsigned char a[32] = {}, b[32] = {};
    ASSERT_EQ(BCryptGenRandom(nullptr, a, sizeof a, BCRYPT_USE_SYSTEM_PREFERRED_RNG), STATUS_SUCCESS);
    BCRYPT_ALG_HANDLE hRng = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&hRng, BCRYPT_RNG_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
    ASSERT_EQ(BCryptGenRandom(hRng, b, sizeof b, 0), STATUS_SUCCESS);
    EXPECT_NE(Hex(a, sizeof a), Hex(b, sizeof b));
    // No provider and no flag, an unknown algorithm, a hash of the wrong
    // length.
    EXPECT_FALSE(BCRYPT_SUCCESS(BCryptGenRandom(nullptr, a, sizeof a, 0)));
    BCRYPT_ALG_HANDLE hAlg = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&hAlg, L"MD4", nullptr, 0), STATUS_NOT_FOUND);
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&hAlg, BCRYPT_SHA256_ALGORITHM, nullptr, 0), STATUS_SUCCESS);
    BCRYPT_HASH_HANDLE hHash = nullptr;
    ASSERT_EQ(BCryptCreateHash(hAlg, &hHash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
    EXPECT_FALSE(BCRYPT_SUCCESS(BCryptFinishHash(hHash, a, 20, 0)));
    BCryptDestroyHash(hHash);
    BCryptCloseAlgorithmProvider(hAlg, 0);
    BCryptCloseAlgorithmProvider(hRng, 0);
}

}  // namespace
