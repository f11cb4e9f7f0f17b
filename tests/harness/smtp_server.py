#!/usr/bin/python3
# The harness's SMTP server: aiosmtpd on 127.0.0.1 on a free port, with a
# handler that keeps every envelope for the tests and delivers each message
# into the Maildir of every recipient whose local part names a POP3 mailbox.
#
#   smtp_server.py DIR     (state under DIR/smtp, mailboxes under DIR/pop3)
#
# Envelope n is the folder DIR/smtp/envelopes/NNNNNN with the files sender,
# recipients (one a line) and data (the message as received, CR LF, without
# the dot-stuffing). It appears whole, before the 250 reply to the data.
import asyncio
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aiosmtpd.smtp import SMTP  # noqa: E402
import servers  # noqa: E402


class Keeper:
    def __init__(self, top):
        self.top = top
        self.envelopes = os.path.join(top, "smtp", "envelopes")
        self.count = len(os.listdir(self.envelopes))

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        name = "%06d" % self.count
        tmp = os.path.join(self.envelopes, "." + name)
        os.makedirs(tmp)
        data = envelope.original_content or b""
        with open(os.path.join(tmp, "sender"), "wb") as f:
            f.write((envelope.mail_from or "").encode())
        with open(os.path.join(tmp, "recipients"), "wb") as f:
            f.write("".join(r + "\n" for r in envelope.rcpt_tos).encode())
        with open(os.path.join(tmp, "data"), "wb") as f:
            f.write(data)
        os.chmod(tmp, 0o755)
        os.rename(tmp, os.path.join(self.envelopes, name))
        for rcpt in envelope.rcpt_tos:
            local = rcpt.split("@")[0]
            home = os.path.join(self.top, "pop3", "users", local)
            if local and "/" not in local and not local.startswith(".") and os.path.isdir(home):
                servers.maildir_deliver(home, data)
        return "250 OK queued as " + name


async def serve(top):
    loop = asyncio.get_running_loop()
    handler = Keeper(top)
    srv = await loop.create_server(
        # Room for a 50 MB attachment in base64 (about 68 MB of text).
        lambda: SMTP(handler, hostname="harness.localdomain",
                     data_size_limit=128 * 1024 * 1024),
        "127.0.0.1", 0)
    port = srv.sockets[0].getsockname()[1]
    portfile = os.path.join(top, "smtp", "port")
    with open(portfile + ".tmp", "w") as f:
        f.write("%d\n" % port)
    os.replace(portfile + ".tmp", portfile)
    done = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, done.set)
    loop.add_signal_handler(signal.SIGINT, done.set)
    await done.wait()
    srv.close()


if __name__ == "__main__":
    asyncio.run(serve(os.path.abspath(sys.argv[1])))
