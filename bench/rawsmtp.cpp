// One message sent with as little else as a client can do.
#include "rawsmtp.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "rawconn.h"

namespace {

bool Fail(const char* what) {
    std::fprintf(stderr, "raw SMTP client: %s\n", what);
    return false;
}

// The reply's final line ("250-..." lines before it are its continuation);
// false when the connection ended first.
bool Reply(bench::RawConnection& c, std::string* last) {
    // "250-SIZE" is passed over and "250 OK" ends the reply, as does a line too short to have a
    // fourth character. last then holds the final line only.
    for (;;) {
        if (!c.Line(last)) return false;
        if (last->size() < 4 || (*last)[3] != '-') return true;
    }
}

// The file's lines as the wire carries them, and the end of the text.
std::string WireText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text, line;
    while (std::getline(in, line)) {
        // A file that already has CR LF line ends would otherwise go out with CR CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line ".x" goes out as "..x"; unstuffed, a line of a single dot would end the message
        // early.
        if (!line.empty() && line[0] == '.') text += '.';
        text += line;
        text += "\r\n";
    }
    // Every line above got its CR LF, even a last one without a line end in the file, so the
    // closing dot stands on a line of its own.
    return text + ".\r\nQUIT\r\n";
}

}  // namespace

bool RawSmtpSend(unsigned short port, const std::string& from, const std::vector<std::string>& rcpts,
                 const std::string& messagePath) {
    std::string text = WireText(messagePath);
    bench::RawConnection c(port);
    std::string reply;
    if (!Reply(c, &reply) || reply[0] != '2') return Fail("no greeting");
    char host[80] = "localhost";
    gethostname(host, sizeof host - 1);
    if (!c.Send(std::string("EHLO ") + host + "\r\n")) return Fail("cannot send EHLO");
    bool bPipelining = false;
    for (;;) {
        // Read line by line, not with Reply, which would drop the continuation lines that announce
        // the extensions. The test comes before the break, so a final "250 PIPELINING" counts too.
        if (!c.Line(&reply)) return Fail("EHLO reply cut short");
        bPipelining = bPipelining || (reply.size() >= 14 && reply.compare(4, 10, "PIPELINING") == 0);
        if (reply.size() < 4 || reply[3] != '-') break;
    }
    if (reply[0] != '2' || !bPipelining) return Fail("EHLO refused, or no PIPELINING");
    std::string envelope = "MAIL FROM:<" + from + ">\r\n";
    for (const std::string& r : rcpts) envelope += "RCPT TO:<" + r + ">\r\n";
    envelope += "DATA\r\n";
    if (!c.Send(envelope)) return Fail("cannot send the envelope");
    // One answer for MAIL FROM and one for each recipient: five recipients make six, i running
    // from 0 to 5. A single refused recipient fails the whole send before any text goes out.
    for (size_t i = 0; i <= rcpts.size(); ++i)
        if (!Reply(c, &reply) || reply[0] != '2') return Fail("envelope refused");
    if (!Reply(c, &reply) || reply[0] != '3') return Fail("DATA refused");
    if (!c.Send(text)) return Fail("cannot send the text");
    if (!Reply(c, &reply) || reply[0] != '2') return Fail("text refused");
    // The message was accepted with the answer before this one, so QUIT's answer need only arrive;
    // its code is not looked at.
    if (!Reply(c, &reply)) return Fail("no answer to QUIT");
    return true;
}
