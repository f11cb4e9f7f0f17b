// The real-server harness: Dovecot (POP3), aiosmtpd (SMTP) and INN (NNTP)
// started on 127.0.0.1 on free ports with their state in a temporary folder,
// for test programs and benchmarks. The work is done by servers.py beside it.
#pragma once
#include <string>
#include <vector>

namespace harness {

// One message as the SMTP server received it.
struct Envelope {
    std::string sender;
    std::vector<std::string> recipients;
    std::string data;  // CR LF line ends, dot-stuffing removed
};

class Servers {
public:
    // TLS adds, beside the plain ports, a Dovecot that requires TLS (STLS on
    // one port, implicit on another) on the same mailboxes, and the SMTP
    // server's implicit-TLS and submission ports, which require AUTH, and
    // two nnrpd daemons on INN's spool (TLS from the start, STARTTLS) that
    // require AUTHINFO; the certificates come from TestCADir() (tlspeer.h).
    enum Which { POP3 = 1, SMTP = 2, NNTP = 4, ALL = 7, TLS = 8 };

    explicit Servers(int which = ALL);
    ~Servers();  // stops what is running and removes the folder
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;

    // Starts the servers chosen at construction; false (with Error()) if one
    // did not come up within its time limit.
    bool Start();
    void Stop();
    bool Running() const { return m_bRunning; }
    const std::string& Error() const { return m_error; }
    const std::string& Dir() const { return m_dir; }

    unsigned short Pop3Port() const { return m_pop3Port; }
    unsigned short SmtpPort() const { return m_smtpPort; }
    // The same SMTP server on a port whose EHLO reply announces PIPELINING.
    unsigned short SmtpPipeliningPort() const { return m_smtpPipeliningPort; }
    unsigned short NntpPort() const { return m_nntpPort; }
    unsigned short Pop3StlsPort() const { return m_pop3StlsPort; }
    unsigned short Pop3sPort() const { return m_pop3sPort; }
    unsigned short SmtpsPort() const { return m_smtpsPort; }
    unsigned short SubmissionPort() const { return m_submissionPort; }
    unsigned short NntpsPort() const { return m_nntpsPort; }
    unsigned short NntpStlsPort() const { return m_nntpStlsPort; }

    // POP3: a mailbox (a login) with its own Maildir; messages are stored
    // exactly as given and served in the order delivered.
    bool AddMailbox(const std::string& user, const std::string& password);
    bool Deliver(const std::string& user, const std::string& message);
    // The messages still on the server, in delivery order.
    std::vector<std::string> Mailbox(const std::string& user) const;

    // SMTP: every envelope received so far, in arrival order. A message sent
    // to <user>@anything is also delivered into that POP3 mailbox.
    std::vector<Envelope> Envelopes() const;
    // Removes the envelopes kept so far (a benchmark's large messages), so
    // that Envelopes() then holds only what comes after.
    void ForgetEnvelopes();
    // A sign-in that the TLS SMTP ports accept.
    bool AddSmtpUser(const std::string& user, const std::string& password);
    // A sign-in that the TLS news ports accept.
    bool AddNewsUser(const std::string& user, const std::string& password);

    // NNTP: groups (one that refuses posts with !bPosts), and articles
    // posted in order (Date and Message-ID are added where missing); Fill
    // posts count generated articles to group. Every reader may post, and a
    // cancel is carried out only with the Cancel-Key of the article's
    // Cancel-Lock.
    bool AddGroup(const std::string& group, bool bPosts = true);
    // The group's line in LIST NEWSGROUPS.
    bool Describe(const std::string& group, const std::string& description);
    bool Post(const std::vector<std::string>& articles);
    bool Fill(const std::string& group, int count, int size = 600);

private:
    bool Script(const std::vector<std::string>& args, std::string* out);

    int m_which;
    bool m_bRunning = false;
    std::string m_error;
    std::string m_dir;
    unsigned short m_pop3Port = 0;
    unsigned short m_smtpPort = 0;
    unsigned short m_smtpPipeliningPort = 0;
    unsigned short m_nntpPort = 0;
    unsigned short m_pop3StlsPort = 0;
    unsigned short m_pop3sPort = 0;
    unsigned short m_smtpsPort = 0;
    unsigned short m_submissionPort = 0;
    unsigned short m_nntpsPort = 0;
    unsigned short m_nntpStlsPort = 0;
    unsigned m_uSeq = 0;
};

// The test program's one set of servers, started once by a GoogleTest global
// environment before the first test and stopped after the last. A test
// program calls UseServers (from a static initializer or main) with the
// servers it needs; Shared() is valid from then on.
void UseServers(int which = Servers::ALL);
Servers& Shared();

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace harness
