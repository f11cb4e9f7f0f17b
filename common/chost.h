// CHost: asynchronous lookup of a host by name, handing out the host's
// IPv4 addresses one after another once it has succeeded.
#pragma once
#include "casyncdb.h"
#include "csockadr.h"

class CHost : public CAsyncDB {
public:
    CHost();
    ~CHost() override;

    // lpszHostName must stay valid while the lookup is in progress.
    int StartLookup(const char* lpszHostName, CAsyncDBCallback* pCallback, int iToken);
    // Addresses come with port 0; *pbResult says whether there was one.
    CSockAddr FirstAddr(BOOL* pbResult);
    CSockAddr NextAddr(BOOL* pbResult);

protected:
    HANDLE StartWinsockLookup() override;

private:
    int m_iAddrIndex;
    const char* m_lpszHostName;
};
