// Base64 content transfer encoding: a line encoder over a file and a line
// decoder that carries an incomplete quantum from one line to the next.
#pragma once
#include <windows.h>

#include <memory>

// The alphabet, value 0-63 by position; "=" pads.
extern const char szBASE64CODE[];

// The value 0-63 of a base64 character; -1 for the pad "="; -2 for any
// other character.
int DecodeValue(char ch);

class CBase64Enc {
public:
    CBase64Enc();
    virtual ~CBase64Enc();

    // 0 when the file was opened for reading, 1 otherwise.
    int OpenFile(const char* pszFileName);
    // 0: a line was produced and more may follow; 2: end of file, nothing
    // produced, file closed; 1: reading or closing failed; 3: nLineLen below
    // 69, nothing done.
    int EncodeLine(char* pszLine, int nLineLen);

    // The file is read in blocks of this many bytes (about 128 KB, a whole
    // number of lines), not a line's 51 bytes per read.
    enum { BLOCK_SIZE = 51 * 2570 };

private:
    BOOL FillBlock();

    HFILE m_hfile;
    std::unique_ptr<unsigned char[]> m_puchBlock;
    int m_nBlock;  // bytes in the block
    int m_iNext;   // the first not yet encoded
};

class CBase64Dec {
public:
    CBase64Dec();
    virtual ~CBase64Dec();

    // Decodes nLineLen characters of base64 text into uchBuffer; returns the
    // number of bytes written, or -1 when they do not fit in nBufferLen.
    int DecodeLine(const char* pszLine, int nLineLen, unsigned char* uchBuffer, int nBufferLen);
    // The number of bytes DecodeLine would give for these characters, with
    // the same carry from line to line, without a place to put them: what a
    // part comes to, learnt without decoding it.
    int CountLine(const char* pszLine, int nLineLen);
    // The bytes of a last quantum that came without its padding (two or
    // three characters held at the end of the text), which DecodeLine keeps
    // waiting for more: the number written, 0 when none are held, -1 when
    // they do not fit. The decoder is empty afterwards.
    int DecodeTail(unsigned char* uchBuffer, int nBufferLen);
    // 0 when the existing file was opened (and emptied) for writing, -1
    // otherwise. A file still open from before is closed first, as by
    // CloseFile.
    int OpenFile(const char* pszFileName);
    // Decodes into the file opened by OpenFile; the number of bytes decoded,
    // or -1 when there is no file or writing failed. The bytes are
    // collected in a buffer and written when it fills, so a failed write is
    // reported by the call that fills the buffer (and by every call after
    // it), or else by CloseFile.
    int DecodeLine(const char* pszLine, int nLineLen);
    // Writes what is still buffered, an unpadded last quantum included, and
    // closes the file: 0, or -1 when a write or the close failed now or
    // before, or no file was open. The destructor writes and closes as
    // well, but has no way to report.
    int CloseFile();

private:
    template <bool kWrite>
    int Decode(const char* pszLine, int nLineLen, unsigned char* uchBuffer, int nBufferLen);
    int Flush();

    HFILE m_hfile;
    unsigned char m_uchStoredChars[4];
    int m_iChars;
    // The file decoder's output not yet written; allocated by OpenFile.
    std::unique_ptr<unsigned char[]> m_puchOut;
    int m_nOut;
    BOOL m_bWriteFailed;
};
