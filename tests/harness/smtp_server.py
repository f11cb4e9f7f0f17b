#!/usr/bin/python3
# The harness's SMTP server: aiosmtpd on 127.0.0.1 on a free port, with a
# handler that keeps every envelope for the tests and delivers each message
# into the Maildir of every recipient whose local part names a POP3 mailbox.
#
#   smtp_server.py DIR [--certs CERTDIR]
#       (state under DIR/smtp, mailboxes under DIR/pop3). DIR/smtp/port gets
#       the plain port; with --certs also the implicit-TLS port and the
#       submission port (STARTTLS required, AUTH LOGIN only). Both of those
#       require AUTH, checked against DIR/smtp/users (name:password lines).
#       Last on the line, always, a plain port whose EHLO reply announces
#       PIPELINING (aiosmtpd reads commands one after the other, so it
#       serves a pipelining client as it is).
#
# A recipient whose local part begins with "nosuch" is refused (550), as a
# server refuses an unknown user; every other one is taken.
#
# Envelope n is the folder DIR/smtp/envelopes/NNNNNN with the files sender,
# recipients (one a line) and data (the message as received, CR LF, without
# the dot-stuffing). It appears whole, before the 250 reply to the data.
import asyncio
import os
import signal
import ssl
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword  # noqa: E402
import servers  # noqa: E402


class Keeper:
    def __init__(self, top):
        self.top = top
        self.envelopes = os.path.join(top, "smtp", "envelopes")
        self.count = len(os.listdir(self.envelopes))

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].startswith("nosuch"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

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

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if getattr(server, "pipelining", False):
            responses.insert(len(responses) - 1, "250-PIPELINING")
        return responses


class PipeliningSMTP(SMTP):
    pipelining = True


class Users:
    """The sign-ins of the TLS servers, read afresh for every AUTH."""

    def __init__(self, top):
        self.path = os.path.join(top, "smtp", "users")

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        try:
            with open(self.path, "rb") as f:
                known = set(line.rstrip(b"\n") for line in f)
        except OSError:
            known = set()
        ok = auth_data.login + b":" + auth_data.password in known
        return AuthResult(success=ok, handled=False)


async def serve(top, certs):
    loop = asyncio.get_running_loop()
    handler = Keeper(top)
    # Room for a 50 MB attachment in base64 (about 68 MB of text).
    common = dict(hostname="harness.localdomain", data_size_limit=128 * 1024 * 1024)
    servers = [await loop.create_server(lambda: SMTP(handler, **common), "127.0.0.1", 0)]
    if certs:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(os.path.join(certs, "server.chain.pem"), os.path.join(certs, "server.key"))
        users = Users(top)
        secured = dict(common, auth_required=True, auth_require_tls=True, authenticator=users)
        # aiosmtpd does not count implicit TLS as TLS for AUTH: the whole
        # connection is secure, so AUTH is offered without that check.
        implicit = dict(secured, auth_require_tls=False)
        servers.append(await loop.create_server(
            lambda: SMTP(handler, **implicit), "127.0.0.1", 0, ssl=ctx))
        servers.append(await loop.create_server(
            lambda: SMTP(handler, tls_context=ctx, require_starttls=True,
                         auth_exclude_mechanism=["PLAIN"], **secured), "127.0.0.1", 0))
    servers.append(await loop.create_server(lambda: PipeliningSMTP(handler, **common), "127.0.0.1", 0))
    ports = [srv.sockets[0].getsockname()[1] for srv in servers]
    portfile = os.path.join(top, "smtp", "port")
    with open(portfile + ".tmp", "w") as f:
        f.write(" ".join("%d" % p for p in ports) + "\n")
    os.replace(portfile + ".tmp", portfile)
    done = asyncio.Event()
    loop.add_signal_handler(signal.SIGTERM, done.set)
    loop.add_signal_handler(signal.SIGINT, done.set)
    await done.wait()
    for srv in servers:
        srv.close()


if __name__ == "__main__":
    certs = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--certs" else None
    asyncio.run(serve(os.path.abspath(sys.argv[1]), certs))
