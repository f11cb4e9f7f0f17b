// The secret, the keys and the locks of cancels.
#include "canlock.h"

#include <bcrypt.h>

#include <sstream>
#include <vector>

#include "security.h"
#include "win/textfile.h"

namespace {

const size_t kSecretSize = 32;
const size_t kHashSize = 32;
const char kScheme[] = "sha256:";

// SHA-256 of the text, keyed (HMAC) when a key is given; empty on failure.
std::string Hash(const std::string& strText, const std::string* pstrKey) {
    BCRYPT_ALG_HANDLE hAlg = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&hAlg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                                    pstrKey ? BCRYPT_ALG_HANDLE_HMAC_FLAG : 0)))
        return "";
    std::string strKey = pstrKey ? *pstrKey : "", strData = strText, strOut(kHashSize, '\0');
    BCRYPT_HASH_HANDLE hHash = nullptr;
    BOOL bOk = BCRYPT_SUCCESS(BCryptCreateHash(hAlg, &hHash, nullptr, 0,
                                               pstrKey ? reinterpret_cast<PUCHAR>(&strKey[0]) : nullptr,
                                               static_cast<ULONG>(strKey.size()), 0));
    bOk = bOk && BCRYPT_SUCCESS(BCryptHashData(hHash, reinterpret_cast<PUCHAR>(&strData[0]),
                                                static_cast<ULONG>(strData.size()), 0));
    bOk = bOk && BCRYPT_SUCCESS(BCryptFinishHash(hHash, reinterpret_cast<PUCHAR>(&strOut[0]),
                                                  static_cast<ULONG>(kHashSize), 0));
    if (hHash) BCryptDestroyHash(hHash);
    BCryptCloseAlgorithmProvider(hAlg, 0);
    WipeMemory(&strKey[0], strKey.size());
    return bOk ? strOut : "";
}

std::string Base64(const std::string& str) {
    char sz[64];
    return EncodeBase64Text(str.data(), str.size(), sz, sizeof sz) ? sz : "";
}

// The key's own text (after "sha256:"): the base64 of the HMAC of the
// identifier under the secret.
std::string KeyText(const std::string& strSecret, const std::string& strMessageID) {
    std::string strMac = Hash(strMessageID, &strSecret);
    return strMac.empty() ? "" : Base64(strMac);
}

std::string LockOfKeyText(const std::string& strKeyText) {
    std::string strHash = Hash(strKeyText, nullptr);
    return strHash.empty() ? "" : Base64(strHash);
}

std::string Hex(const std::string& str) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : str) s += std::string{kDigits[c >> 4], kDigits[c & 15]};
    return s;
}

BOOL FromHex(const std::string& strHex, std::string* pstr) {
    if (strHex.size() != 2 * kSecretSize) return FALSE;
    pstr->clear();
    for (size_t i = 0; i < strHex.size(); i += 2) {
        int iValue = 0;
        for (char c : {strHex[i], strHex[i + 1]}) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return FALSE;
            iValue = iValue * 16 + d;
        }
        *pstr += static_cast<char>(iValue);
    }
    return TRUE;
}

BOOL ReadSecret(LPCSTR pszPath, std::string* pstrSecret) {
    TextIFStream in(pszPath);
    std::string strLine;
    return in.is_open() && std::getline(in, strLine) && FromHex(strLine, pstrSecret);
}

// The values of a list of "scheme:value" with the scheme this side uses.
std::vector<std::string> Values(const std::string& strList) {
    std::vector<std::string> v;
    std::istringstream in(strList);
    for (std::string strItem; in >> strItem;)
        if (strItem.compare(0, sizeof kScheme - 1, kScheme) == 0) v.push_back(strItem.substr(sizeof kScheme - 1));
    return v;
}

}  // namespace

// The secret is written beside its name, synced and renamed into place
// without replacing: a file found there (another instance made it first)
// is the one taken, and a half-written one is never read as a secret.
BOOL CancelSecret(LPCSTR pszPath, std::string* pstrSecret) {
    if (ReadSecret(pszPath, pstrSecret)) return TRUE;
    unsigned char ab[kSecretSize];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, ab, sizeof ab, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return FALSE;
    std::string strSecret(reinterpret_cast<char*>(ab), sizeof ab);
    WipeMemory(ab, sizeof ab);
    std::string strNew = std::string(pszPath) + ".new";
    {
        TextOFStream out(strNew.c_str());
        std::string strHex = Hex(strSecret);
        out << strHex << '\n';
        WipeMemory(&strHex[0], strHex.size());
        if (!out.is_open() || !out.sync_to_disk()) {
            out.close();
            DeleteFile(strNew.c_str());
            return FALSE;
        }
    }
    BOOL bMoved = MoveFileEx(strNew.c_str(), pszPath, MOVEFILE_WRITE_THROUGH);
    if (!bMoved) DeleteFile(strNew.c_str());
    if (bMoved) {
        *pstrSecret = strSecret;
        return TRUE;
    }
    return ReadSecret(pszPath, pstrSecret);
}

std::string CancelKey(const std::string& strSecret, const std::string& strMessageID) {
    std::string strKey = KeyText(strSecret, strMessageID);
    return strKey.empty() ? "" : kScheme + strKey;
}

std::string CancelLock(const std::string& strSecret, const std::string& strMessageID) {
    std::string strKey = KeyText(strSecret, strMessageID);
    std::string strLock = strKey.empty() ? "" : LockOfKeyText(strKey);
    return strLock.empty() ? "" : kScheme + strLock;
}

BOOL KeyOpensLock(const std::string& strKeys, const std::string& strLocks) {
    std::vector<std::string> vLocks = Values(strLocks);
    for (const std::string& strKey : Values(strKeys)) {
        std::string strLock = LockOfKeyText(strKey);
        for (const std::string& s : vLocks)
            if (!strLock.empty() && s == strLock) return TRUE;
    }
    return FALSE;
}
