// The message text as CSMTP sends it in blocks of lines: the same bytes as
// line by line (seven bits, dot-stuffed, CR LF), across every block edge.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "csmtp.h"
#include "owners.h"
#include "protocols_env.h"
#include "scriptserver.h"

namespace {

// What goes on the wire for one text, line by line.
std::string Wire(const std::string& text) {
    std::string wire, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // Masking comes before the dot test, since a byte can become a dot only in seven bits:
        // 0xAE & 0x7F is 0x2E, so a line "\xae" goes out as "..".
        for (auto& c : line) c = static_cast<char>(c & 0x7F);
        if (!line.empty() && line[0] == '.') wire += '.';
        wire += line + "\r\n";
    }
    return wire;
}

std::string Send(const std::string& text, CSMTP::RESULT* pResult) {
    char host[80];
    gethostname(host, sizeof host);
    // The script expects the whole text as one step; as Wire ends each line in CR LF, the "."
    // added to it stands on a line of its own and ends the DATA.
    std::vector<Step> s = {{"", "220 ready\r\n"},
                           {std::string("EHLO ") + host, "250 OK\r\n"},
                           {"MAIL FROM:<me@z.org>", "250 OK\r\n"},
                           {"RCPT TO:<a@x.org>", "250 OK\r\n"},
                           {"DATA", "354 go ahead\r\n"},
                           {Wire(text) + ".", "250 kept\r\n"},
                           {"QUIT", "221 bye\r\n"}};
    ScriptServer srv(s);
    SmtpOwner owner;
    CAddrList list;
    list.Add("a@x.org");
    // Declared outside the block so that the stream outlives the client, which is still sending
    // from it while PumpUntil runs.
    std::istringstream in(text);
    {
        CSMTPWithCallback smtp(&owner, 0);
        smtp.SendMessage("127.0.0.1", srv.Port(), &in, "me@z.org", &list);
        EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0 && srv.Over(); }, 20000));
    }
    EXPECT_EQ(owner.iCalls, 1);
    *pResult = owner.result;
    return srv.Mismatch();
}

TEST(SmtpBlocks, TheTextGoesOutAsLineByLine) {
    EnsureWinsock();
    // Both are 998 bytes, 1000 with CR LF; stuffing takes the dotted one to 1001.
    std::string longest(998, 'l'), dotted = "." + std::string(997, 'd');
    std::string manyLongest, manyDotted, mixed;
    for (int i = 0; i < 60; ++i) manyLongest += longest + "\n";
    for (int i = 0; i < 60; ++i) manyDotted += dotted + "\n";
    // Lengths run from 0 to 997: i = 0 gives a lone 0xAE, i = 997 an empty line.
    for (int i = 0; i < 3000; ++i) mixed += std::string(i % 7 == 0 ? "\xae" : "") + std::string(i % 997, 'a' + i % 26) + "\n";
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"a byte that is a dot in seven bits", "\xae" "starts with it\n\xae\n"},
        {"lines of the longest length across block edges", manyLongest},
        {"the longest lines, each stuffed", manyDotted},
        {"lines of every length, some stuffed", mixed},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a value other than success, so the check below passes only if Send stored the
        // owner's result.
        CSMTP::RESULT result = CSMTP::RESULT_ABORT;
        // The cut keeps a failure's output short, and is empty only when the whole mismatch is.
        EXPECT_EQ(Send(c.text, &result).substr(0, 200), "");
        EXPECT_EQ(result, CSMTP::RESULT_SUCCESS);
    }
}

}  // namespace
