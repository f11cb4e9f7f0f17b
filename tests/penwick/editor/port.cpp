// A listening port that never answers, on the kernel's sockets.
#include "port.h"

#include <unistd.h>

#include "loopback.h"

namespace editortest {

Port::Port() { m_fd = harness::ListenLoopback(&m_port); }

Port::~Port() { Close(); }

void Port::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

}  // namespace editortest
