// The cryptographic primitives over OpenSSL's libcrypto: its generator for
// random bytes, its SHA-256 and HMAC.
#include "bcrypt.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cwchar>

namespace {

enum ALGKIND { ALG_SHA256, ALG_HMAC_SHA256, ALG_RNG };

struct ALGORITHM {
    ALGKIND kind;
};

// One hash in progress: a digest context, or a MAC context for the HMAC.
struct HASH {
    EVP_MD_CTX* pmd = nullptr;
    EVP_MAC_CTX* pmac = nullptr;
    ~HASH() {
        EVP_MD_CTX_free(pmd);
        EVP_MAC_CTX_free(pmac);
    }
};

const ULONG kSha256Length = 32;

EVP_MAC_CTX* NewHmac(PUCHAR pbSecret, ULONG cbSecret) {
    EVP_MAC* pMac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!pMac) return nullptr;
    EVP_MAC_CTX* pctx = EVP_MAC_CTX_new(pMac);
    EVP_MAC_free(pMac);
    if (!pctx) return nullptr;
    char szDigest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, szDigest, 0),
                           OSSL_PARAM_construct_end()};
    // An empty key is a key all the same.
    static unsigned char s_empty = 0;
    if (EVP_MAC_init(pctx, pbSecret ? pbSecret : &s_empty, cbSecret, params) != 1) {
        EVP_MAC_CTX_free(pctx);
        return nullptr;
    }
    return pctx;
}

}  // namespace

NTSTATUS WINAPI BCryptOpenAlgorithmProvider(BCRYPT_ALG_HANDLE* phAlgorithm, LPCWSTR pszAlgId,
                                            LPCWSTR pszImplementation, ULONG dwFlags) {
    if (!phAlgorithm || !pszAlgId || pszImplementation) return STATUS_INVALID_PARAMETER;
    *phAlgorithm = nullptr;
    ALGKIND kind;
    if (std::wcscmp(pszAlgId, BCRYPT_SHA256_ALGORITHM) == 0)
        kind = (dwFlags & BCRYPT_ALG_HANDLE_HMAC_FLAG) ? ALG_HMAC_SHA256 : ALG_SHA256;
    else if (std::wcscmp(pszAlgId, BCRYPT_RNG_ALGORITHM) == 0 && dwFlags == 0)
        kind = ALG_RNG;
    else
        return STATUS_NOT_FOUND;
    if ((dwFlags & ~static_cast<ULONG>(BCRYPT_ALG_HANDLE_HMAC_FLAG)) != 0) return STATUS_INVALID_PARAMETER;
    *phAlgorithm = new ALGORITHM{kind};
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE hAlgorithm, ULONG) {
    if (!hAlgorithm) return STATUS_INVALID_PARAMETER;
    delete static_cast<ALGORITHM*>(hAlgorithm);
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptCreateHash(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_HASH_HANDLE* phHash, PUCHAR pbHashObject,
                                 ULONG cbHashObject, PUCHAR pbSecret, ULONG cbSecret, ULONG) {
    auto* pAlg = static_cast<ALGORITHM*>(hAlgorithm);
    if (!pAlg || !phHash || pbHashObject || cbHashObject || pAlg->kind == ALG_RNG) return STATUS_INVALID_PARAMETER;
    *phHash = nullptr;
    HASH* pHash = new HASH;
    if (pAlg->kind == ALG_HMAC_SHA256) {
        pHash->pmac = NewHmac(pbSecret, cbSecret);
    } else if ((pHash->pmd = EVP_MD_CTX_new()) != nullptr && EVP_DigestInit_ex(pHash->pmd, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(pHash->pmd);
        pHash->pmd = nullptr;
    }
    if (!pHash->pmd && !pHash->pmac) {
        delete pHash;
        return STATUS_NO_MEMORY;
    }
    *phHash = pHash;
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptHashData(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput, ULONG) {
    auto* pHash = static_cast<HASH*>(hHash);
    if (!pHash || (!pbInput && cbInput)) return STATUS_INVALID_PARAMETER;
    if (cbInput == 0) return STATUS_SUCCESS;
    int iOk = pHash->pmac ? EVP_MAC_update(pHash->pmac, pbInput, cbInput) : EVP_DigestUpdate(pHash->pmd, pbInput, cbInput);
    return iOk == 1 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS WINAPI BCryptFinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput, ULONG) {
    auto* pHash = static_cast<HASH*>(hHash);
    if (!pHash || !pbOutput || cbOutput != kSha256Length) return STATUS_INVALID_PARAMETER;
    if (pHash->pmac) {
        size_t n = 0;
        return EVP_MAC_final(pHash->pmac, pbOutput, &n, cbOutput) == 1 && n == cbOutput ? STATUS_SUCCESS
                                                                                          : STATUS_UNSUCCESSFUL;
    }
    unsigned int n = 0;
    return EVP_DigestFinal_ex(pHash->pmd, pbOutput, &n) == 1 && n == cbOutput ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS WINAPI BCryptDestroyHash(BCRYPT_HASH_HANDLE hHash) {
    if (!hHash) return STATUS_INVALID_PARAMETER;
    delete static_cast<HASH*>(hHash);
    return STATUS_SUCCESS;
}

NTSTATUS WINAPI BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer, ULONG dwFlags) {
    auto* pAlg = static_cast<ALGORITHM*>(hAlgorithm);
    BOOL bSystem = (dwFlags & BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0;
    if ((bSystem ? pAlg != nullptr : (pAlg == nullptr || pAlg->kind != ALG_RNG)) || (!pbBuffer && cbBuffer))
        return STATUS_INVALID_PARAMETER;
    if (cbBuffer == 0) return STATUS_SUCCESS;
    return RAND_bytes(pbBuffer, static_cast<int>(cbBuffer)) == 1 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}
