// A listening port that never answers, on the kernel's sockets.
#include "port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace editortest {

Port::Port() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t n = sizeof sa;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &n);
    m_port = ntohs(sa.sin_port);
    listen(m_fd, 8);
}

Port::~Port() { Close(); }

void Port::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace editortest
