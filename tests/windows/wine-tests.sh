#!/usr/bin/env bash
# The Windows build under Wine, headless on a private X server: the class
# library's codec and format tests, then the smoke test of both programs:
# the harness's Dovecot holds three messages, which the mail program
# retrieves and lists; INN holds a group of three articles, which the news
# program lists. Each program is driven through its window messages by
# winsmoke.exe. Any failure fails the run.
#   tests/windows/wine-tests.sh BUILD-DIR
# WINEPREFIX, when set, names a prefix already made (the run makes one per
# run otherwise, and removes it). WINE_DESKTOP=1 shows the programs on a
# desktop of Wine's own, with window frames (for the screenshots).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$1" && pwd)
STATE=$(mktemp -d /tmp/winesmoke-XXXXXX)
chmod 755 "$STATE"  # the news server runs as its own user
# Wine keeps its server's socket in a folder under TMPDIR, which outlives
# the last program by a few seconds: one of the run's own, removed with it.
export TMPDIR=$STATE/tmp
mkdir "$TMPDIR"
OWN_PREFIX=
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$STATE/prefix
  OWN_PREFIX=1
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
XPID=
cleanup() {
  python3 "$HERE/../harness/servers.py" stop "$STATE/servers" >/dev/null 2>&1 || true
  [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
  if [ -n "$OWN_PREFIX" ]; then wineserver -k 2>/dev/null || true; else wineserver -w 2>/dev/null || true; fi
  rm -rf "$STATE"
}
trap cleanup EXIT

# A display of our own: the first free one from :90 up.
for d in $(seq 90 130); do
  [ -e /tmp/.X11-unix/X$d ] || [ -e /tmp/.X$d-lock ] && continue
  Xvfb :$d -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  XPID=$!
  export DISPLAY=:$d
  for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$d ] && break; sleep 0.1; done
  break
done
[ -n "$XPID" ] || { echo "no free display" >&2; exit 1; }
[ -n "$OWN_PREFIX" ] && wineboot -i >/dev/null 2>&1

failed=0
# The cases left out compare with Linux programs (coreutils' base64,
# Python's email package), which a Windows program cannot start, or read
# charsets that no Windows code page converts (UTF-16 and UTF-32 in mail,
# EUC-JISX0213, CP1258 composed): the Windows build shows those as of an
# unknown charset, with the warning.
LINUX_PEERS=Base64.EncoderMatchesCoreutils:Base64.RoundTripsOfAwkwardLengths:CMIMETest.LeavesAgreeWithPythonEmail
LINUX_PEERS+=:Charset.EveryTextStartsAfresh:Charset.PiecesGiveWhatTheWholeTextGives
for t in codecs_test formats_test; do
  echo "-- $t under Wine"
  code=0
  (cd "$HERE/../.." && timeout 600 wine "$BUILD/$t.exe" --gtest_filter="-$LINUX_PEERS") >"$STATE/$t.log" 2>&1 || code=$?
  tr -d '\r' <"$STATE/$t.log" | grep -E '^\[  (PASSED|FAILED|SKIPPED) |^\[==========\] .* ran' || true
  [ "$code" = 0 ] || { tr -d '\r' <"$STATE/$t.log" | grep -B2 -A12 'Failure' | head -60; echo "FAILED: $t"; failed=1; }
done

eval "$(python3 "$HERE/../harness/servers.py" start "$STATE/servers" pop3 smtp nntp --watch $$)"
python3 "$HERE/../harness/servers.py" user "$STATE/servers" ann secret >/dev/null
for i in 1 2 3; do
  printf 'From: Sender %s <sender%s@example.org>\r\nTo: ann@localhost\r\nSubject: Message %s\r\nDate: Mon, 0%s Jan 2024 10:00:00 +0000\r\nMessage-ID: <m%s@example.org>\r\n\r\nBody of message %s.\r\n' \
    $i $i $i $i $i $i > "$STATE/m$i.eml"
  printf 'From: Poster %s <poster%s@example.org>\r\nNewsgroups: demo.smoke\r\nSubject: Article %s\r\n\r\nText of article %s.\r\n' \
    $i $i $i $i > "$STATE/a$i.txt"
done
python3 "$HERE/../harness/servers.py" deliver "$STATE/servers" ann "$STATE"/m1.eml "$STATE"/m2.eml "$STATE"/m3.eml >/dev/null
# The five messages that the Linux build stores byte for byte too
# (tests/penwick/mailbox/retrieve_test.cpp).
python3 "$HERE/../harness/servers.py" user "$STATE/servers" bob secret >/dev/null
(cd "$HERE/../.." && xargs python3 tests/harness/servers.py deliver "$STATE/servers" bob <tests/windows/five.txt >/dev/null)
python3 "$HERE/../harness/servers.py" group "$STATE/servers" demo.smoke >/dev/null
python3 "$HERE/../harness/servers.py" post "$STATE/servers" "$STATE"/a1.txt "$STATE"/a2.txt "$STATE"/a3.txt >/dev/null

run() {  # name, arguments...
  echo "-- $1 under Wine"
  if (cd "$HERE/../.." && timeout 180 wine ${WINE_DESKTOP:+explorer /desktop=smoke,1024x768} "$BUILD/winsmoke.exe" "${@:2}" 2>/dev/null) |
    tr -d '\r'; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    failed=1
  fi
}
run "mail program retrieves and lists three messages" penwick "$BUILD/Penwick32.exe" 127.0.0.1 "$POP3_PORT" ann secret 3
run "mail program stores five messages as the Linux build does" penwick "$BUILD/Penwick32.exe" 127.0.0.1 "$POP3_PORT" bob secret 5 tests/windows/five.txt
run "mail program composes and sends a message" send "$BUILD/Penwick32.exe" 127.0.0.1 "$SMTP_PORT" carl \
  tests/windows/subject.txt tests/windows/compose.txt
# What the SMTP server received, with what differs from one sending to the
# next written as the Linux build's case writes it
# (tests/penwick/editor/roundtrip_test.cpp), against tests/windows/sent.eml.
echo "-- the message sent under Wine against the Linux build's"
if python3 - "$STATE/servers/smtp/envelopes" "$HERE/sent.eml" carl <<'PY'; then
import os, re, sys
top, expected, user = sys.argv[1], sys.argv[2], sys.argv[3]
names = sorted(os.listdir(top))
data = open(os.path.join(top, names[-1], "data"), "rb").read() if names else b""
out = []
for line in data.split(b"\n")[:-1] if data.endswith(b"\n") else data.split(b"\n"):
    if line.startswith(b"Date: "): line = b"Date: DATE\r"
    elif line.startswith(b"Message-ID: "): line = b"Message-ID: <ID>\r"
    out.append(line.replace(user.encode(), b"USER"))
same = b"".join(l + b"\n" for l in out) == open(expected, "rb").read()
print("same bytes: the message sent" if same else "DIFFERENT: the message sent\n" + data.decode("utf-8", "replace"))
sys.exit(0 if same else 1)
PY
  echo "ok: the message sent is the Linux build's"
else
  echo "FAILED: the message sent is not the Linux build's"
  failed=1
fi
run "news program lists a group of three articles" talebin "$BUILD/Talebin32.exe" 127.0.0.1 "$NNTP_PORT" demo.smoke 3
if [ "$failed" != 0 ]; then
  echo
  echo "== THE WINDOWS BUILD FAILED UNDER WINE (the lines FAILED above say what)"
  echo "   To see it again: scripts/build-windows && tests/windows/wine-tests.sh build-windows"
fi
exit $failed
