// A text/html body as readable text for a fixed-pitch window: paragraphs,
// line breaks, headings ("# "), list items ("* ", "1. "), quotes ("> "),
// tables as rows of cells, links as "text <address>", images as
// "[image: alt]", script, style and the head left out, white space
// collapsed as a browser collapses it, and lines wrapped at a width in
// cells. The markup is read by libxml2's HTML parser with the network
// forbidden; nothing a document names (images, style sheets, frames, its
// DTD) is ever fetched.
#pragma once
#include <memory>
#include <string>

#include "windows.h"

// The charset that a <meta charset> or <meta http-equiv="Content-Type">
// of the document's head names, or "" when it names none.
std::string HTMLMetaCharset(const std::string& strBytes);

// A document laid out once and wrapped at any width.
class CHTMLText {
public:
    CHTMLText();
    ~CHTMLText();
    CHTMLText(const CHTMLText&) = delete;
    CHTMLText& operator=(const CHTMLText&) = delete;

    // Lays out a document in UTF-8; a byte that is not UTF-8 shows as
    // U+FFFD.
    void Parse(const std::string& strUTF8);
    // The text wrapped at nColumns cells (at least 20), each line ending in
    // CR LF; a word longer than a line keeps a line of its own, whole.
    std::string Wrap(int nColumns) const;

private:
    struct Layout;
    std::unique_ptr<Layout> m_pLayout;
};

// The body of a text/html part (its transfer encoding undone) in UTF-8:
// from the charset the part's header names, else the one its <meta>
// names, else as UTF-8. *pbUnknown tells whether that charset is one no
// conversion knows (the bytes are then read as UTF-8).
std::string HTMLBodyToUTF8(const std::string& strBody, LPCSTR pszCharset, BOOL* pbUnknown);

// UTF-8 text for a display of one byte per character (ISO-8859-1): a
// character beyond it shows as "?".
std::string Latin1OfUTF8(const std::string& strUTF8);
