// The buffer under the text-mode streams: "\n" goes to disk as CR LF and
// CR LF comes back as "\n"; a CR not followed by LF is kept. Binary mode
// passes bytes through. Over the plain file of rawfile.h, so that both
// targets share it.
#pragma once
#include <memory>
#include <streambuf>
#include <vector>

#include "rawfile.h"

namespace platform {

class TextFileBuf : public std::streambuf {
public:
    ~TextFileBuf() override { Close(); }

    bool Open(const char* path, std::ios::openmode mode) {
        Close();
        m_text = !(mode & std::ios::binary);
        m_write = (mode & std::ios::out) != 0;
        bool append = m_write && (mode & std::ios::app);
        bool truncate = m_write && !append && (!(mode & std::ios::in) || (mode & std::ios::trunc));
        m_fd = RawOpen(path, m_write, append, truncate);
        if (m_fd < 0) return false;
        // Each direction's buffer only, and left as it comes: a reader of a
        // short file would pay for mapping the writer's and for clearing
        // its own.
        if (m_write) m_out.reserve(kSize * 2);
        else if (!m_in) m_in.reset(new char[kSize]);
        setg(m_in.get(), m_in.get(), m_in.get());
        m_failed = false;
        return true;
    }

    bool IsOpen() const { return m_fd >= 0; }

    bool Close() {
        if (m_fd < 0) return true;
        bool ok = Flush();
        if (!RawClose(m_fd)) ok = false;
        m_fd = -1;
        m_pendingCR = false;
        return ok;
    }

    bool SyncToDisk() { return Flush() && m_fd >= 0 && RawSync(m_fd); }

    // Advice only: a file system that cannot do it writes the file out later.
    bool StartWriteBack() {
        if (!Flush() || m_fd < 0) return false;
        RawStartWriteBack(m_fd);
        return true;
    }

protected:
    int_type overflow(int_type c) override {
        if (m_fd < 0 || !m_write) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return Flush() ? 0 : traits_type::eof();
        Put(static_cast<char>(c));
        if (m_out.size() >= kSize && !Flush()) return traits_type::eof();
        return c;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (m_fd < 0 || !m_write) return 0;
        for (std::streamsize i = 0; i < n; ++i) {
            Put(s[i]);
            if (m_out.size() >= kSize && !Flush()) return i;
        }
        return n;
    }

    int sync() override { return Flush() ? 0 : -1; }

    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (m_fd < 0 || m_write) return traits_type::eof();
        for (;;) {
            char raw[kSize];
            long n = RawRead(m_fd, raw, sizeof raw);
            if (n <= 0) {
                if (m_pendingCR) {  // a CR at the very end of the file
                    m_pendingCR = false;
                    m_in[0] = '\r';
                    setg(m_in.get(), m_in.get(), m_in.get() + 1);
                    return traits_type::to_int_type('\r');
                }
                return traits_type::eof();
            }
            size_t len = 0;
            for (long i = 0; i < n; ++i) {
                char c = raw[i];
                if (!m_text) {
                    m_in[len++] = c;
                    continue;
                }
                if (m_pendingCR) {
                    m_pendingCR = false;
                    if (c == '\n') {
                        m_in[len++] = '\n';
                        continue;
                    }
                    m_in[len++] = '\r';
                }
                if (c == '\r') m_pendingCR = true;
                else m_in[len++] = c;
            }
            if (len > 0) {
                setg(m_in.get(), m_in.get(), m_in.get() + len);
                return traits_type::to_int_type(m_in[0]);
            }
        }
    }

private:
    static constexpr size_t kSize = 65536;

    void Put(char c) {
        if (m_text && c == '\n') m_out.push_back('\r');
        m_out.push_back(c);
    }

    bool Flush() {
        if (m_fd < 0 || !m_write) return !m_failed;
        size_t done = 0;
        while (done < m_out.size()) {
            long w = RawWrite(m_fd, m_out.data() + done, m_out.size() - done);
            if (w <= 0) {
                m_failed = true;
                m_out.clear();
                return false;
            }
            done += static_cast<size_t>(w);
        }
        m_out.clear();
        return !m_failed;
    }

    RawHandle m_fd = -1;
    bool m_text = true;
    bool m_write = false;
    bool m_pendingCR = false;
    bool m_failed = false;
    std::unique_ptr<char[]> m_in;
    std::vector<char> m_out;
};

}  // namespace platform
