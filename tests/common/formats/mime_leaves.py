"""Prints one line per leaf body part of a message file, in document order:
type, subtype and transfer encoding, lower case, then the body's decoded
bytes in hex ("-" for an encoding the viewer shows as stored, "empty" for
no bytes; line ends of text as LF, since the package hands some text parts
out with LF and others with CR LF), separated by spaces. The reference for the MIME parser's
differential test."""
import email
import email.policy
import sys

# The encodings the viewer decodes, and those it shows byte for byte.
DECODED = ("base64", "quoted-printable", "7bit", "8bit", "binary")

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)
for part in message.walk():
    if part.is_multipart():
        continue
    # The parsed header objects read comments and quoting as the grammar says.
    ctype = part.get("Content-Type")
    if ctype is not None and hasattr(ctype, "maintype"):
        maintype, subtype = ctype.maintype, ctype.subtype
    else:
        maintype, subtype = part.get_content_maintype(), part.get_content_subtype()
    cte = part.get("Content-Transfer-Encoding")
    encoding = cte.cte if cte is not None and hasattr(cte, "cte") else "7bit"
    body = "-"
    if encoding.lower() in DECODED:
        payload = part.get_payload(decode=True)
        if encoding.lower() != "base64":
            payload = payload.replace(b"\r\n", b"\n")
        body = payload.hex() or "empty"
    print(maintype.lower(), subtype.lower(), encoding.lower(), body)
