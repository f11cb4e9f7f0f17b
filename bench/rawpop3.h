// The floor of the mail benchmarks: a POP3 client over a plain blocking
// socket that pipelines everything the server lets it, and still stores
// every message durably before deleting it.
#pragma once
#include <string>

// Greeting, CAPA (PIPELINING must be listed), then USER, PASS and STAT in
// one write; every RETR in one write, each message written to a file of its
// own in dir as it arrives (dot-unstuffed, CR LF line ends); then every
// file synced, the directory synced once, every DELE and QUIT in one write.
// Four waits and the messages. The number of messages stored, or -1 when
// the exchange failed (the reason on stderr).
int RawPop3Retrieve(unsigned short port, const std::string& user, const std::string& password,
                    const std::string& dir);
