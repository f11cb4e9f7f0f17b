// The floor of the sending benchmarks: an SMTP client over a plain blocking
// socket that waits only where the protocol makes it wait.
#pragma once
#include <string>
#include <vector>

// The greeting; EHLO (PIPELINING must be listed); MAIL FROM, every RCPT TO
// and DATA in one write; once all are accepted and DATA's 354 is in, the
// message file's text (read whole beforehand, LF line ends made CR LF and
// dot-stuffed) with the end of the text and QUIT in one write. Four waits
// and the text. True when the server accepted the message.
bool RawSmtpSend(unsigned short port, const std::string& from, const std::vector<std::string>& rcpts,
                 const std::string& messagePath);
