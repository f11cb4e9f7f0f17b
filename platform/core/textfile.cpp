// Text-mode file streams: "\n" goes to disk as CR LF and CR LF comes back
// as "\n"; a CR not followed by LF is kept. Binary mode passes bytes through.
#include "win/textfile.h"

#include "filemode.h"
#include "fileops.h"
#include "freshtemp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

using platform::FileOpDone;
using platform::FileOpFails;
using platform::FILEOP_SYNC;
using platform::FILEOP_WRITE;
using platform::SetLastErrorFromErrno;

namespace platform {

class TextFileBuf : public std::streambuf {
public:
    ~TextFileBuf() override { Close(); }

    bool Open(const char* path, std::ios::openmode mode) {
        Close();
        m_text = !(mode & std::ios::binary);
        m_write = (mode & std::ios::out) != 0;
        int flags = O_CLOEXEC;
        if (m_write) {
            flags |= O_WRONLY | O_CREAT;
            if (mode & std::ios::app) flags |= O_APPEND;
            else if (!(mode & std::ios::in) || (mode & std::ios::trunc)) flags |= O_TRUNC;
        } else {
            flags |= O_RDONLY;
        }
        // A temporary file just made is empty and already open for
        // writing.
        if (m_write && !(flags & O_APPEND))
            m_fd = TakeFreshTempFile(path);
        else
            ForgetFreshTempFile();
        if (m_fd < 0) m_fd = ::open(path, flags, platform::kPrivateFileMode);
        if (m_fd < 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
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
        if (::close(m_fd) != 0) ok = false;
        m_fd = -1;
        m_pendingCR = false;
        return ok;
    }

    bool SyncToDisk() {
        if (!Flush() || m_fd < 0) return false;
        if (FileOpFails(FILEOP_SYNC)) return false;
        if (::fsync(m_fd) != 0) {
            SetLastErrorFromErrno(errno);
            return false;
        }
        FileOpDone(FILEOP_SYNC);
        return true;
    }

    // Advice only: a file system that cannot do it writes the file out later.
    bool StartWriteBack() {
        if (!Flush() || m_fd < 0) return false;
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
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
            ssize_t n;
            do {
                n = ::read(m_fd, raw, sizeof raw);
            } while (n < 0 && errno == EINTR);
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
            for (ssize_t i = 0; i < n; ++i) {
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
            ssize_t w = FileOpFails(FILEOP_WRITE) ? -1 : ::write(m_fd, m_out.data() + done, m_out.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                SetLastErrorFromErrno(w < 0 ? errno : ENOSPC);
                m_failed = true;
                m_out.clear();
                return false;
            }
            FileOpDone(FILEOP_WRITE);
            done += static_cast<size_t>(w);
        }
        m_out.clear();
        return !m_failed;
    }

    int m_fd = -1;
    bool m_text = true;
    bool m_write = false;
    bool m_pendingCR = false;
    bool m_failed = false;
    std::unique_ptr<char[]> m_in;
    std::vector<char> m_out;
};

}  // namespace platform

TextIFStream::TextIFStream() : std::istream(nullptr), m_buf(std::make_unique<platform::TextFileBuf>()) {
    rdbuf(m_buf.get());
    setstate(std::ios::badbit);
}

TextIFStream::TextIFStream(const char* path, std::ios::openmode mode) : TextIFStream() { open(path, mode); }

TextIFStream::~TextIFStream() { m_buf->Close(); }

void TextIFStream::open(const char* path, std::ios::openmode mode) {
    if (path && m_buf->Open(path, (mode & ~std::ios::out) | std::ios::in)) clear();
    else setstate(std::ios::failbit);
}

bool TextIFStream::is_open() const { return m_buf->IsOpen(); }

void TextIFStream::close() {
    if (!m_buf->Close()) setstate(std::ios::failbit);
}

TextOFStream::TextOFStream() : std::ostream(nullptr), m_buf(std::make_unique<platform::TextFileBuf>()) {
    rdbuf(m_buf.get());
    setstate(std::ios::badbit);
}

TextOFStream::TextOFStream(const char* path, std::ios::openmode mode) : TextOFStream() { open(path, mode); }

TextOFStream::~TextOFStream() { m_buf->Close(); }

void TextOFStream::open(const char* path, std::ios::openmode mode) {
    if (path && m_buf->Open(path, mode | std::ios::out)) clear();
    else setstate(std::ios::failbit);
}

bool TextOFStream::is_open() const { return m_buf->IsOpen(); }

void TextOFStream::close() {
    if (!m_buf->Close()) setstate(std::ios::failbit);
}

bool TextOFStream::sync_to_disk() {
    flush();
    if (!good()) return false;
    return m_buf->SyncToDisk();
}

bool TextOFStream::start_writeback() {
    flush();
    if (!good()) return false;
    return m_buf->StartWriteBack();
}

// ---- C stdio in text mode ----

namespace {

struct Cookie {
    platform::TextFileBuf buf;
};

ssize_t CookieRead(void* c, char* out, size_t n) {
    auto* k = static_cast<Cookie*>(c);
    return static_cast<ssize_t>(k->buf.sgetn(out, static_cast<std::streamsize>(n)));
}

ssize_t CookieWrite(void* c, const char* in, size_t n) {
    auto* k = static_cast<Cookie*>(c);
    std::streamsize w = k->buf.sputn(in, static_cast<std::streamsize>(n));
    return w == static_cast<std::streamsize>(n) ? static_cast<ssize_t>(n) : -1;
}

int CookieClose(void* c) {
    auto* k = static_cast<Cookie*>(c);
    bool ok = k->buf.Close();
    delete k;
    return ok ? 0 : -1;
}

// fopen's own modes, with a new file made as private as the streams make it.
FILE* BinaryFOpen(const char* path, const char* mode) {
    int flags = std::strchr(mode, '+') ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
    else if (mode[0] == 'a') flags |= O_CREAT | O_APPEND;
    else if (mode[0] != 'r') return nullptr;
    platform::ForgetFreshTempFile();
    int fd = ::open(path, flags | O_CLOEXEC, platform::kPrivateFileMode);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

}  // namespace

FILE* TextFOpen(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    bool binary = std::strchr(mode, 'b') != nullptr;
    if (binary) return BinaryFOpen(path, mode);
    std::ios::openmode m{};
    if (mode[0] == 'r') m = std::ios::in;
    else if (mode[0] == 'w') m = std::ios::out | std::ios::trunc;
    else if (mode[0] == 'a') m = std::ios::out | std::ios::app;
    else return nullptr;
    if (std::strchr(mode, '+')) return nullptr;  // update mode is not offered in text mode
    auto* k = new Cookie;
    if (!k->buf.Open(path, m)) {
        delete k;
        return nullptr;
    }
    cookie_io_functions_t fns{CookieRead, CookieWrite, nullptr, CookieClose};
    FILE* f = fopencookie(k, mode[0] == 'r' ? "r" : "w", fns);
    if (!f) CookieClose(k);
    return f;
}

namespace {

bool SyncPath(const char* path, int flags) {
    if (!path) return false;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    int r = -1;
    if (!FileOpFails(FILEOP_SYNC)) {
        do {
            r = ::fsync(fd);
        } while (r != 0 && errno == EINTR);
    }
    bool ok = r == 0 || ((flags & O_DIRECTORY) && (errno == EINVAL || errno == ENOTSUP));
    if (ok) FileOpDone(FILEOP_SYNC);
    else SetLastErrorFromErrno(errno);
    ::close(fd);
    return ok;
}

}  // namespace

bool SyncDirectory(const char* path) { return SyncPath(path, O_DIRECTORY); }

bool SyncFile(const char* path) { return SyncPath(path, 0); }
