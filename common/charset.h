// Character sets for display in UTF-8: a text part converted from the
// charset it declares, header texts with RFC 2047 encoded words, RFC 2231
// parameter values, and the width of UTF-8 text in fixed-pitch cells.
// The conversions are the system's (win/charconv.h); bytes that a charset does not allow
// become U+FFFD, and UTF-8 (or US-ASCII) text is handed on as it is, so
// that an invalid byte reaches the display unchanged.
#pragma once
#include <string>

#include "windows.h"

// What becomes of text in a MIME charset on the way to a UTF-8 display.
enum CHARSETKIND {
    CS_ASIS,     // UTF-8, US-ASCII, or no charset: shown as it is
    CS_CONVERT,  // a charset the system converts
    CS_UNKNOWN,  // one it does not: shown as it is, with a warning
};
CHARSETKIND CharsetKind(LPCSTR pszCharset);

// Converts a text part piece by piece (the viewer gives it line by line);
// a character whose bytes are split between two calls is put together, and
// the pieces give what the whole text at once gives, in every charset.
class CCharsetConverter {
public:
    CCharsetConverter();
    ~CCharsetConverter();
    CCharsetConverter(const CCharsetConverter&) = delete;
    CCharsetConverter& operator=(const CCharsetConverter&) = delete;

    // The kind of the charset; with anything but CS_CONVERT, Convert
    // passes the bytes through.
    CHARSETKIND Open(LPCSTR pszCharset);
    // Appends the UTF-8 form of n bytes to strOut.
    void Convert(const char* pb, size_t n, std::string& strOut);
    // Ends the text: bytes still waiting for the rest of a character are
    // each shown as U+FFFD. The next text needs Open again.
    void Finish(std::string& strOut);

private:
    void* m_cd;  // the converter (HCHARCONV), or null
    std::string m_strPending;  // not yet given to the decoder
    size_t m_nCarry;           // its first bytes, left over from a line
};

// The bytes in the charset as UTF-8 (the whole text at once); FALSE and
// nothing appended when the charset is unknown.
BOOL ConvertToUTF8(LPCSTR pszCharset, const std::string& strBytes, std::string& strOut);

// A header text with its encoded words decoded into UTF-8: B and Q words in
// any charset the system converts; the blanks between two adjacent words go, and
// adjacent words in one charset are decoded together, so a character split
// between them comes out whole. A word that is malformed or in an unknown
// charset stays as written. A control character decoded from a word
// becomes a space, so that a header shows on one line.
std::string DecodeHeaderText(LPCSTR pszText);

// A header field of a header block (its first line and any continuation
// lines, each with its CR LF) as the viewer shows it: unfolded and decoded
// onto one line when it holds encoded words or RFC 2231 parameters,
// otherwise unchanged.
std::string DecodeHeaderField(const std::string& strField);

// The file name a part's header block (its fields as stored, CR LF line
// ends) gives it, in UTF-8: the filename of its Content-Disposition, else
// the name of its Content-Type, RFC 2231 values and encoded words decoded;
// empty when it has none.
std::string PartFileName(const std::string& strHeaderBlock);

// A whole message (CR LF line ends) as a window shows it in UTF-8: each
// header field as DecodeHeaderField shows it, and the body converted from
// the charset that its Content-Type names (as it is when the charset is
// unknown or the body is multipart). Transfer encodings are not undone.
std::string MessageForDisplay(const std::string& strMessage);

// The cells a UTF-8 text takes in a fixed-pitch font: two for a wide
// (East Asian) character, none for a combining mark, one for anything
// else, an invalid byte included.
int TextCells(LPCSTR pszText);
// Copies whole characters of pszText into szOut (cbOut bytes, NUL included)
// while they fit in nCells cells and in the buffer, then pads with spaces
// to nPad cells where the buffer allows; the cells copied and padded.
int CopyCells(char* szOut, size_t cbOut, LPCSTR pszText, int nCells, int nPad);
