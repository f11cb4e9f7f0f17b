// CFileMap: loading the aligned window that holds an index.
#include "cfilemap.h"

#include <cstring>

// Serves single bytes and runs of bytes from a file opened read-only, keeping one buffer's worth
// in memory. Open allocates the buffer and loads the window at 0. After that, the inline Get and
// GetRun answer from memory and come here only on a miss, where FillBuffer replaces the window.
// The base index and length say which file bytes the buffer holds, so they must change together
// with its contents.
CFileMap::CFileMap(UINT nSize)
    : m_pData(), m_nBufferSize(nSize), m_lBaseIndex(0), m_uLen(0), m_hFile(0), m_iError(0), m_bIsOpen(FALSE), m_lFilePos(-1) {
    ASSERT(nSize > 0);
}

CFileMap::~CFileMap() { Close(); }

int CFileMap::Open(LPCSTR lpszFilename) {
    ASSERT(!m_bIsOpen);
    HFILE hFile = _lopen(lpszFilename, OF_READ | OF_SHARE_DENY_WRITE);
    if (hFile == HFILE_ERROR) {
        m_hFile = 0;
        m_iError = -3;
        return -3;
    }
    m_hFile = hFile;
    m_pData.reset(new BYTE[m_nBufferSize]);
    m_lBaseIndex = 0;
    m_uLen = 0;
    m_lFilePos = -1;
    FillBuffer(0);  // a failure here shows later as -1 from Get
    m_bIsOpen = TRUE;
    m_iError = 0;
    return 0;
}

int CFileMap::Close() {
    m_pData.reset();
    if (!m_bIsOpen) {
        m_iError = 0;
        return 0;
    }
    int iResult = _lclose(m_hFile) == HFILE_ERROR ? -6 : 0;
    m_hFile = 0;
    m_bIsOpen = FALSE;
    m_lBaseIndex = 0;
    m_uLen = 0;
    m_iError = iResult;
    return iResult;
}

LONG CFileMap::FileLength() {
    ASSERT(m_bIsOpen);
    LONG lLength = _llseek(m_hFile, 0, 2);
    // The seek to the end moved the file position, so the next FillBuffer must seek again.
    m_lFilePos = -1;
    m_iError = lLength < 0 ? -7 : 0;
    return lLength < 0 ? -7 : lLength;
}

int CFileMap::FillBuffer(LONG lSeekPos) const {
    int iResult = 0;
    if (m_lFilePos != lSeekPos && _llseek(m_hFile, lSeekPos, 0) != lSeekPos) {
        m_lFilePos = -1;
        iResult = -7;
    } else {
        UINT uRead = _lread(m_hFile, m_pData.get(), m_nBufferSize);
        if (uRead == static_cast<UINT>(HFILE_ERROR) || uRead > m_nBufferSize) {
            m_lFilePos = -1;
            iResult = -5;
        } else {
            std::memset(m_pData.get() + uRead, 0, m_nBufferSize - uRead);
            // Set only after a successful read, so a failed seek leaves the earlier window usable.
            m_lBaseIndex = lSeekPos;
            m_uLen = uRead;
            m_lFilePos = lSeekPos + static_cast<LONG>(uRead);
        }
    }
    m_iError = iResult;
    return iResult;
}

int CFileMap::ReadAndGet(LONG lIndex) const {
    // No byte lies before the file's start; there is no window to load.
    if (lIndex < 0) return -1;
    // Rounds down to a multiple of the window size: with 4096, index 10000 loads from 8192 and
    // lies at offset 1808.
    int iResult = FillBuffer(static_cast<LONG>((lIndex / m_nBufferSize) * m_nBufferSize));
    if (iResult != 0) return iResult;
    UINT uOffset = static_cast<UINT>(lIndex - m_lBaseIndex);
    return uOffset < m_uLen ? m_pData[uOffset] : -1;
}

LONG CFileMap::ReadAndGetRun(LONG lIndex, const BYTE** ppBytes) const {
    *ppBytes = nullptr;
    // A byte is 0 to 255, so a negative result can only be end of file or an error.
    int iResult = Get(lIndex);
    if (iResult < 0) return iResult;
    // Get has loaded the window that holds lIndex.
    UINT uOffset = static_cast<UINT>(lIndex - m_lBaseIndex);
    *ppBytes = m_pData.get() + uOffset;
    return static_cast<LONG>(m_uLen - uOffset);
}
