#!/usr/bin/python3
# The peer of nntp_bench: walks the headers of a group with HEAD and NEXT
# through Python's nntplib and prints the seconds it took and the count.
#   nntp_walk.py PORT GROUP
import sys
import time
import warnings

warnings.simplefilter("ignore", DeprecationWarning)
import nntplib  # noqa: E402

port, group = int(sys.argv[1]), sys.argv[2]
t0 = time.monotonic()
s = nntplib.NNTP("127.0.0.1", port, readermode=False)
s.group(group)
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
print("%.6f %d" % (time.monotonic() - t0, count))
