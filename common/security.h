// What the three protocol clients share about secure connections and
// signing in: the security modes, the handshake's time limit, the base64
// of the sign-in commands, and the wiping of secrets after use.
#pragma once
#include <windows.h>

#include <cstddef>

// How a client protects its connection to the server.
enum SECURITY {
    SECURITY_NONE = 0,     // plain text, as always
    SECURITY_TLS = 1,      // TLS from the first byte (the "s" ports: 995, 465, 563)
    SECURITY_STARTTLS = 2  // plain greeting, then the upgrade the protocol has; required
};

// A handshake that has not ended by then ends the exchange.
const long HANDSHAKE_TIMEOUT_MS = 60000;

// The mode for a number read from a profile; anything unknown is NONE.
SECURITY SecurityFromInt(int i);

// The base64 of the n bytes at p, NUL-terminated, into out; FALSE (out
// emptied) when it does not fit in outSize.
BOOL EncodeBase64Text(const char* p, size_t n, char* out, size_t outSize);

// Overwrites the characters of a secret so that no copy outlives its use;
// the compiler may not leave the stores out.
void WipeMemory(void* p, size_t n);
void WipeString(char* psz);

// Why an exchange failed when the server, not the network, is the reason;
// kept in the clients' m_iError beside the Winsock numbers, with texts in
// the programs' string table.
enum SECUREERROR {
    ERR_NOSTARTTLS = 10160,   // the server does not offer the upgrade that is required
    ERR_SIGNINREFUSED = 10161,  // the server refused the name or password
    ERR_SIGNINPLAIN = 10162,  // signing in would send the password in clear
    ERR_NOSIGNIN = 10163,     // the server offers no sign-in method the client knows
    ERR_EARLYDATA = 10164,    // the server sent more behind its yes to the upgrade
    ERR_LONGREPLY = 10165,    // a reply longer, or of more lines, than any server sends
    ERR_UNCONFIRMED = 10166,  // the message went out whole, and no answer came
    ERR_NO8BITMIME = 10167    // 8-bit text for a server that does not take it (SMTP without 8BITMIME)
};
