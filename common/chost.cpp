// CHost: the host-by-name request and the walk through its addresses.
#include "chost.h"

#include <cstdint>
#include <cstring>

#include "wscassert.h"

CHost::CHost() : m_iAddrIndex(0), m_lpszHostName(NULL) {}

CHost::~CHost() = default;

int CHost::StartLookup(const char* lpszHostName, CAsyncDBCallback* pCallback, int iToken) {
    m_lpszHostName = lpszHostName;
    return CAsyncDB::StartLookup(pCallback, iToken);
}

HANDLE CHost::StartWinsockLookup() {
    return WSAAsyncGetHostByName(GetEventWindow(), WSC_LOOKUPDONE, m_lpszHostName, m_pBuffer, MAXGETHOSTSTRUCT);
}

CSockAddr CHost::FirstAddr(BOOL* pbResult) {
    ASSERT(pbResult != NULL);
    m_iAddrIndex = 0;
    return NextAddr(pbResult);
}

CSockAddr CHost::NextAddr(BOOL* pbResult) {
    ASSERT(pbResult != NULL);
    *pbResult = FALSE;
    if (State() != VALID) return CSockAddr(0, 0);
    const hostent* phe = reinterpret_cast<const hostent*>(m_pBuffer);
    if (phe->h_addrtype != AF_INET || phe->h_length != 4 || !phe->h_addr_list) return CSockAddr(0, 0);
    // Walk up to the index so that a list shorter than the index ends the
    // walk instead of being read past its terminator.
    for (int i = 0; i < m_iAddrIndex; ++i)
        if (!phe->h_addr_list[i]) return CSockAddr(0, 0);
    const char* pAddr = phe->h_addr_list[m_iAddrIndex];
    if (!pAddr) return CSockAddr(0, 0);
    uint32_t ulNetAddr;
    std::memcpy(&ulNetAddr, pAddr, sizeof ulNetAddr);
    ++m_iAddrIndex;
    *pbResult = TRUE;
    return CSockAddr(0, ntohl(ulNetAddr));
}
