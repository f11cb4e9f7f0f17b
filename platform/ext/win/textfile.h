// Text-mode file streams: "\n" is written as CR LF and CR LF is read as "\n",
// as the programs' stored files expect; std::ios::binary opens them plain.
#pragma once
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>

namespace platform {
class TextFileBuf;
}

// Input stream on a file, in text mode unless std::ios::binary is given.
class TextIFStream : public std::istream {
public:
    TextIFStream();
    explicit TextIFStream(const char* path, std::ios::openmode mode = std::ios::in);
    ~TextIFStream() override;
    void open(const char* path, std::ios::openmode mode = std::ios::in);
    bool is_open() const;
    void close();

private:
    std::unique_ptr<platform::TextFileBuf> m_buf;
};

// Output stream on a file, in text mode unless std::ios::binary is given.
// sync_to_disk() flushes and fsyncs; it returns false when that failed.
class TextOFStream : public std::ostream {
public:
    TextOFStream();
    explicit TextOFStream(const char* path, std::ios::openmode mode = std::ios::out | std::ios::trunc);
    ~TextOFStream() override;
    void open(const char* path, std::ios::openmode mode = std::ios::out | std::ios::trunc);
    bool is_open() const;
    void close();
    bool sync_to_disk();
    // Flushes and has the system start writing the file out without
    // waiting for it, so that a sync of it later (SyncFile) waits less;
    // false only when the flush failed.
    bool start_writeback();

private:
    std::unique_ptr<platform::TextFileBuf> m_buf;
};

#if !defined(_WIN32)
// C stdio in text mode: mode strings with 't' (or without 'b') translate
// line ends as above. (Windows's C library has its own text mode.)
FILE* TextFOpen(const char* path, const char* mode);
#endif

// Makes the names in a directory durable, as a file newly created in it
// needs beyond sync_to_disk() before anything may rely on finding it after
// a crash; false when that failed. A file system that cannot sync a
// directory counts as done.
bool SyncDirectory(const char* path);

// Makes the contents of a file already written and closed durable, as
// sync_to_disk() does for an open stream: files written one after another
// can then be synced together, which lets the file system commit them in
// one go. False when the file cannot be opened or synced.
bool SyncFile(const char* path);
