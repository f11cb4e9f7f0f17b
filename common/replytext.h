// What an answer makes of the message it answers, for mail and news alike:
// its subject with "Re: " or "Fwd: " once, its text quoted under an
// attribution line without its signature, and its threading headers.
// Texts have CR LF line ends, as the edit control keeps them.
#pragma once
#include <string>
#include <vector>

// The subject of a reply: one "Re: " before the subject with every reply
// prefix it had ("Re:", "RE:", "re:", "Re[2]:", "Re: Re:") taken away; and
// of a forward, one "Fwd: " likewise. The subject is decoded already.
std::string ReplySubject(const std::string& strSubject);
std::string ForwardSubject(const std::string& strSubject);

// The text without its signature: the last line that is "-- " and every
// line after it.
std::string WithoutSignature(const std::string& strText);

// The text quoted: every line begins with "> ", a line quoted already
// with ">" alone, an empty line is ">"; the signature and the empty lines
// at the end are left out. Every line ends with CR LF.
std::string QuoteText(const std::string& strText);

// "On <date>, <name> wrote:"; without a date "<name> wrote:".
std::string AttributionLine(const std::string& strDate, const std::string& strName);

// The message identifiers ("<...>") of a header value, in order.
std::vector<std::string> MessageIds(const std::string& strValue);

// The identifiers of a reply's References: the parent's References (or,
// without them, its In-Reply-To when that holds one identifier), then its
// Message-ID; empty when the parent has none of them. A list longer than
// nMax characters (the identifiers with one space between them) keeps its
// first identifier and as many of its last ones as fit.
std::vector<std::string> ReplyReferences(const std::string& strReferences, const std::string& strInReplyTo,
                                         const std::string& strMessageId, size_t nMax);

// A header of identifiers folded: the name and the first identifier on
// the first line, and as many more as keep each line within 78
// characters; the lines joined by "\n" and a space, as a text-mode
// stream writes a header. Empty for none.
std::string FoldedIdHeader(const std::string& strName, const std::vector<std::string>& ids);
