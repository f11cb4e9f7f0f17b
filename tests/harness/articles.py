#!/usr/bin/python3
# Reads a news article as a reader of the news would, with Python's email
# package (and nntplib to fetch it), for the tests to compare with what was
# posted:
#
#   articles.py file PATH          an article in a file (CR LF or LF)
#   articles.py fetch PORT ID      ARTICLE <ID> from the server on 127.0.0.1
#   articles.py stat PORT ID       "gone" or "there"
#
# prints one line per item, tab-separated:
#   H <name> <value decoded, unfolded, UTF-8>
#   B <the body's bytes after its transfer encoding, in base64>
#   C <charset>
#   L <the longest line in octets, without its line end>
#   D <a defect the parser found, or a header that is not RFC 5536's form>
import base64
import email
import email.header
import email.policy
import email.utils
import re
import sys
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import nntplib

# RFC 5536: the form of the fields a reader relies on.
MSGID = r"<[^<>\s@]+@[^<>\s@]+>"
FORMS = {
    "newsgroups": r"[a-z0-9+_-]+(\.[a-z0-9+_-]+)*(,[a-z0-9+_-]+(\.[a-z0-9+_-]+)*)*",
    "followup-to": r"poster|[a-z0-9+_-]+(\.[a-z0-9+_-]+)*(,[a-z0-9+_-]+(\.[a-z0-9+_-]+)*)*",
    "message-id": MSGID,
    "references": MSGID + r"(\s+" + MSGID + r")*",
    "cancel-lock": r"sha256:[A-Za-z0-9+/=]+(\s+sha256:[A-Za-z0-9+/=]+)*",
    "cancel-key": r"sha256:[A-Za-z0-9+/=]+",
}
REQUIRED = ("from", "newsgroups", "subject", "date", "message-id")


def show(raw):
    lines = raw.replace(b"\r\n", b"\n").split(b"\n")
    out = []
    out.append("L\t%d" % max(len(l) for l in lines))
    msg = email.message_from_bytes(raw.replace(b"\r\n", b"\n"), policy=email.policy.compat32)
    for d in msg.defects:
        out.append("D\t%s" % type(d).__name__)
    for name in REQUIRED:
        if msg[name] is None:
            out.append("D\tmissing %s" % name)
    for name, value in msg.items():
        unfolded = re.sub(r"\r?\n[ \t]", " ", value)
        decoded = str(email.header.make_header(email.header.decode_header(unfolded)))
        form = FORMS.get(name.lower())
        if form and not re.fullmatch(form, unfolded.strip()):
            out.append("D\tbad %s: %s" % (name, unfolded))
        if email.utils.parsedate_tz(unfolded) is None and name.lower() == "date":
            out.append("D\tbad date: %s" % unfolded)
        out.append("H\t%s\t%s" % (name, decoded))
    body = msg.get_payload(decode=True) or b""
    out.append("B\t%s" % base64.b64encode(body).decode())
    out.append("C\t%s" % (msg.get_content_charset() or ""))
    sys.stdout.write("".join(l + "\n" for l in out))


def main(argv):
    if argv[0] == "file":
        with open(argv[1], "rb") as f:
            show(f.read())
        return 0
    port, msgid = int(argv[1]), argv[2]
    s = nntplib.NNTP("127.0.0.1", port, readermode=True, timeout=15)
    try:
        if argv[0] == "stat":
            try:
                s.stat(msgid)
                print("there")
            except nntplib.NNTPTemporaryError:
                print("gone")
            return 0
        _, info = s.article(msgid)
        show(b"\r\n".join(info.lines) + b"\r\n")
    finally:
        s.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
