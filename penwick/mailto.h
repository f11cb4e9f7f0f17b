// A mailto: address (RFC 6068) taken apart into what a new message starts
// with: the To and Cc addresses, the subject and the text.
#pragma once
#include <windows.h>

#include <string>

struct MAILTOINFO {
    std::string strTo;       // addresses, ", " between them
    std::string strCc;
    std::string strSubject;  // one line
    std::string strBody;     // lines ended by CR LF, as the edit control keeps them
};

// FALSE when the text is not a mailto: address. Only the To, Cc, Subject
// and body fields are taken; any other field (From, Bcc, other headers) is
// left out, since a link must not speak for the user or send copies
// unseen. A value cannot break a header: an address holding a control
// character is left out, and line breaks and control characters in the
// subject become one space.
BOOL ParseMailtoURL(LPCSTR pszURL, MAILTOINFO* pmi);

// The same for the program's command line: blanks around it and the quotes
// of a quoted word are taken away first.
BOOL ParseMailtoCommandLine(LPCSTR lpCmdLine, MAILTOINFO* pmi);
