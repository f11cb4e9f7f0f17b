// Text-mode file streams (win/textfile.h), built for both targets over the
// buffer of textbuf.h.
#include "win/textfile.h"

#include "textbuf.h"

// Both stream classes own a TextFileBuf and put open, close and flush results into the stream
// state. The buffer is a member, built after the stream base, so the base starts with a null
// buffer and rdbuf attaches the real one. Badbit then blocks use until an open succeeds and clears
// it.
TextIFStream::TextIFStream() : std::istream(nullptr), m_buf(std::make_unique<platform::TextFileBuf>()) {
    rdbuf(m_buf.get());
    setstate(std::ios::badbit);
}

TextIFStream::TextIFStream(const char* path, std::ios::openmode mode) : TextIFStream() { open(path, mode); }

TextIFStream::~TextIFStream() { m_buf->Close(); }

// The out bit is removed because TextFileBuf refuses to read once opened for writing. A null path
// sets failbit and leaves a file already open as it is.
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
