// Mail addresses as people write them: an address list in the form of an
// address header (display names, quoted names, <addr-spec>, groups,
// comments) taken apart into display names and bare addresses, and put
// together again in the form a header needs.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct MAILADDRESS {
    // The display name, quotes and escapes removed, words joined by one
    // space; encoded words and 8-bit text stay as written. Empty for none.
    std::string strName;
    // The address itself: local part "@" domain, with the blanks and
    // comments between its pieces removed; a quoted local part keeps its
    // quotes.
    std::string strAddress;
};

enum ADDRESSLISTRESULT {
    AL_OK,
    AL_BADADDRESS,  // an entry does not read as an address
    AL_TOOLONG,     // an address of MAX_ADDRESS characters or more
};

// The longest address taken is one character shorter.
#define MAX_ADDRESS 80

// Reads pszText as a list of addresses separated by commas; with
// bLineBreaks, a line break outside a group, quotes, brackets and comments
// separates as a comma does (a field of several lines holds one address a
// line), otherwise it is white space. Empty entries are skipped; a group
// gives its members (none for an empty group). An address with a byte from
// 0x80 up or a control character is refused: the SMTP exchange carries 7
// bits and one line. On failure *pstrEntry is the entry that failed as
// written (trimmed) and pv holds the addresses before it.
ADDRESSLISTRESULT ParseAddressList(LPCSTR pszText, BOOL bLineBreaks, std::vector<MAILADDRESS>* pv,
                                   std::string* pstrEntry);

// "Name <address>", the name quoted when it holds a character that a
// plain word may not; the bare address when there is no name.
std::string FormatAddress(const MAILADDRESS& ma);

// Whether two addresses are the same mailbox, compared without regard to
// case.
BOOL SameAddress(const std::string& str1, const std::string& str2);
