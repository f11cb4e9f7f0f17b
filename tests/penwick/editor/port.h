// A TCP port on 127.0.0.1 for the editor tests: listening and never
// answering (a send waits there until it is stopped), or, after Close,
// refusing. Kept apart from the window system's headers, whose socket
// types are the layer's own.
#pragma once

namespace editortest {

class Port {
public:
    Port();
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    void Close();
    unsigned short Number() const { return m_port; }

private:
    int m_fd = -1;
    unsigned short m_port = 0;
};

}  // namespace editortest
