// One OVER of a whole group (or of its newest articles), as little as a
// client can do.
#include "rawnntp.h"

#include <cstdio>

#include "rawconn.h"

// The whole group's OVER needs no number from GROUP's answer (the range
// "1-" runs to the group's end): the group, the overview and QUIT go in one
// write, and nothing waits but for the answers. The newest articles need
// the group's last number first.
int RawOver(unsigned short port, const std::string& group, long lNewest) {
    bench::RawConnection c(port);
    std::string line;
    if (!c.Line(&line) || line.empty() || line[0] != '2') return -1;
    if (lNewest <= 0) {
        if (!c.Send("GROUP " + group + "\r\nOVER 1-\r\nQUIT\r\n") || !c.Line(&line) || line.compare(0, 3, "211") != 0)
            return -1;
    } else {
        long count = 0, first = 0, last = 0;
        if (!c.Send("GROUP " + group + "\r\n") || !c.Line(&line) ||
            std::sscanf(line.c_str(), "211 %ld %ld %ld", &count, &first, &last) != 3)
            return -1;
        if (last - lNewest + 1 > first) first = last - lNewest + 1;
        if (!c.Send("OVER " + std::to_string(first) + "-" + std::to_string(last) + "\r\nQUIT\r\n")) return -1;
    }
    if (!c.Line(&line) || line.compare(0, 3, "224") != 0) return -1;
    int n = 0;
    while (c.Line(&line) && line != ".") ++n;
    if (!c.Line(&line) || line.compare(0, 3, "205") != 0) return -1;
    return n;
}
