// The credential store on the Windows Credential Manager: one generic
// credential per (service, account), kept for the user on this machine. A
// secret the manager will not take is kept in memory for the session only.
#include <windows.h>
#include <wincred.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "win/credstore.h"

namespace {

// Outcome of the latest call that reached the manager, FALSE until one does. A read served from
// session memory leaves it unchanged.
BOOL sg_bAvailable = FALSE;

using Key = std::pair<std::string, std::string>;

struct SessionSecrets {
    std::map<Key, std::string> items;
    ~SessionSecrets() {
        for (auto& item : items) SecureZeroMemory(item.second.data(), item.second.size());
    }
};

SessionSecrets& Session() {
    static SessionSecrets s;
    return s;
}

// Overwrites the secret before erasing it, because freeing the string's memory does not clear it.
void Forget(const Key& key) {
    auto it = Session().items.find(key);
    if (it == Session().items.end()) return;
    SecureZeroMemory(it->second.data(), it->second.size());
    Session().items.erase(it);
}

// The credential's name as the manager lists it.
std::string Target(LPCSTR lpszService, LPCSTR lpszAccount) {
    return std::string(lpszService ? lpszService : "") + ":" + (lpszAccount ? lpszAccount : "");
}

// Cuts the secret to fit and always terminates it: with cchMax 5, an 8-byte secret yields 4 bytes
// plus the null, and 4 is returned.
int CopyOut(const char* p, size_t n, LPSTR lpszSecret, int cchMax) {
    if (!lpszSecret || cchMax <= 0) return 0;
    size_t take = n < static_cast<size_t>(cchMax - 1) ? n : static_cast<size_t>(cchMax - 1);
    std::memcpy(lpszSecret, p, take);
    lpszSecret[take] = '\0';
    return static_cast<int>(take);
}

}  // namespace

BOOL CredStoreWrite(LPCSTR lpszService, LPCSTR lpszAccount, LPCSTR lpszSecret) {
    Key key(lpszService ? lpszService : "", lpszAccount ? lpszAccount : "");
    std::string target = Target(lpszService, lpszAccount);
    CREDENTIALA cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    // The blob is stored without its terminator, so reading depends on the stored size and CopyOut
    // adds the null.
    cred.CredentialBlobSize = static_cast<DWORD>(lpszSecret ? std::strlen(lpszSecret) : 0);
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(lpszSecret ? lpszSecret : ""));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    cred.UserName = const_cast<char*>(key.second.c_str());
    sg_bAvailable = CredWriteA(&cred, 0);
    if (sg_bAvailable) {
        // CredStoreRead looks in the session first, so a leftover entry would hide the value just
        // stored.
        Forget(key);
        return TRUE;
    }
    // Wipe the earlier session value before replacing it, as assigning a longer string may free
    // the old memory uncleared. The new entry then takes precedence over any older credential
    // still in the manager.
    Forget(key);
    Session().items[key] = lpszSecret ? lpszSecret : "";
    return FALSE;
}

int CredStoreRead(LPCSTR lpszService, LPCSTR lpszAccount, LPSTR lpszSecret, int cchMax) {
    Key key(lpszService ? lpszService : "", lpszAccount ? lpszAccount : "");
    auto it = Session().items.find(key);
    if (it != Session().items.end()) return CopyOut(it->second.data(), it->second.size(), lpszSecret, cchMax);
    PCREDENTIALA pcred = nullptr;
    std::string target = Target(lpszService, lpszAccount);
    if (!CredReadA(target.c_str(), CRED_TYPE_GENERIC, 0, &pcred)) {
        // Not found still means that the manager answered, so it counts as available. The -1 keeps
        // a missing secret apart from an empty one, which gives 0.
        sg_bAvailable = GetLastError() == ERROR_NOT_FOUND;
        return -1;
    }
    sg_bAvailable = TRUE;
    int n = CopyOut(reinterpret_cast<const char*>(pcred->CredentialBlob), pcred->CredentialBlobSize, lpszSecret, cchMax);
    // Wipe the manager's returned copy while it is still ours; after CredFree it must not be
    // touched.
    SecureZeroMemory(pcred->CredentialBlob, pcred->CredentialBlobSize);
    CredFree(pcred);
    return n;
}

BOOL CredStoreDelete(LPCSTR lpszService, LPCSTR lpszAccount) {
    Key key(lpszService ? lpszService : "", lpszAccount ? lpszAccount : "");
    Forget(key);
    std::string target = Target(lpszService, lpszAccount);
    // Deleting what is not there counts as success. GetLastError is consulted only when
    // CredDeleteA fails.
    sg_bAvailable = CredDeleteA(target.c_str(), CRED_TYPE_GENERIC, 0) || GetLastError() == ERROR_NOT_FOUND;
    return sg_bAvailable;
}

BOOL CredStoreAvailable(void) { return sg_bAvailable; }
