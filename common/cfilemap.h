// CFileMap: read-only access to the bytes of a file by absolute index
// through one aligned window of fixed size.
#pragma once
#include <memory>

#include "windows.h"
#include "wscassert.h"

class CFileMap {
public:
    explicit CFileMap(UINT nSize);
    ~CFileMap();
    CFileMap(const CFileMap&) = delete;
    CFileMap& operator=(const CFileMap&) = delete;

    int Open(LPCSTR lpszFilename);
    int Close();
    BOOL IsOpen() const { return m_bIsOpen; }
    int LastError() const { return m_iError; }
    LONG FileLength();

    // The byte at lIndex as 0-255; -1 outside the file, or the (negative)
    // code of a failed reload.
    int Get(LONG lIndex) const {
        ASSERT(m_bIsOpen);
        long long llOffset = static_cast<long long>(lIndex) - m_lBaseIndex;
        if (llOffset >= 0 && llOffset < m_nBufferSize)
            return llOffset < m_uLen ? m_pData[llOffset] : -1;
        return ReadAndGet(lIndex);
    }
    int operator[](LONG lIndex) const { return Get(lIndex); }

    // The bytes of the window from lIndex to the window's end (or the
    // file's): *ppBytes points at the byte at lIndex and the result is how
    // many follow there, at least 1. As Get: -1 outside the file, or the
    // (negative) code of a failed reload, and *ppBytes is then null. The
    // bytes stay valid until the next call that reloads the window.
    LONG GetRun(LONG lIndex, const BYTE** ppBytes) const {
        ASSERT(m_bIsOpen);
        long long llOffset = static_cast<long long>(lIndex) - m_lBaseIndex;
        if (llOffset >= 0 && llOffset < m_uLen) {
            *ppBytes = m_pData.get() + llOffset;
            return static_cast<LONG>(m_uLen - llOffset);
        }
        return ReadAndGetRun(lIndex, ppBytes);
    }

private:
    int FillBuffer(LONG lSeekPos) const;
    int ReadAndGet(LONG lIndex) const;
    LONG ReadAndGetRun(LONG lIndex, const BYTE** ppBytes) const;

    // The window is reloaded from inside Get, which is a read of the file
    // as far as callers are concerned.
    std::unique_ptr<BYTE[]> m_pData;
    UINT m_nBufferSize;
    mutable LONG m_lBaseIndex;
    mutable UINT m_uLen;
    HFILE m_hFile;
    mutable int m_iError;
    BOOL m_bIsOpen;
    // Where the file stands after the last read, -1 when not known: a load
    // that continues from there needs no positioning call.
    mutable LONG m_lFilePos;
};
