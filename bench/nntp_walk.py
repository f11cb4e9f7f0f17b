#!/usr/bin/python3
# The peer of nntp_bench and group_bench: walks the headers of a group with
# HEAD and NEXT through Python's nntplib and prints the seconds it took and
# the count, then the processor seconds it used meanwhile.
#   nntp_walk.py PORT GROUP [--quickack] [--over]
# --quickack re-arms TCP_QUICKACK after every receive, as our layer does,
# so that the server's second write of a reply is not held for the delayed
# acknowledgement; --over asks for the whole group's overview with one
# OVER command instead of walking it.
import io
import socket
import sys
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import nntplib  # noqa: E402


class QuickAckSocket(io.RawIOBase):
    def __init__(self, sock):
        self.sock = sock

    def readable(self):
        return True

    def writable(self):
        return True

    def readinto(self, b):
        n = self.sock.recv_into(b)
        if n:
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        return n

    def write(self, b):
        self.sock.sendall(b)
        return len(b)


port, group = int(sys.argv[1]), sys.argv[2]
quickack, over = "--quickack" in sys.argv[3:], "--over" in sys.argv[3:]
t0, c0 = time.monotonic(), time.process_time()
s = nntplib.NNTP("127.0.0.1", port, readermode=False)
if quickack:
    raw = QuickAckSocket(s.sock)
    s.file = io.BufferedRWPair(raw, raw)
_, count, first, last, _ = s.group(group)
if over:
    _, overviews = s.over((first, last))
    count = len(overviews)
else:
    count = 0
    s.head()
    count += 1
    while True:
        try:
            s.next()
        except nntplib.NNTPTemporaryError:
            break
        s.head()
        count += 1
s.quit()
print("%.6f %d %.6f" % (time.monotonic() - t0, count, time.process_time() - c0))
