// Resources, plain file calls, text-mode streams and temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <win/textfile.h>

#include "files.h"
#include "settings.h"
#include "windows.h"
#include "win/testseam.h"
#include "win/textfile.h"

namespace {

// Tests that touch the disk declare one of these before their streams, so it is destroyed last,
// after the destructors of those streams have closed their files.
struct TempDir : PrivateFolder {
    TempDir() : PrivateFolder("coretest") {}
};

// Each case stresses one thing the script reader must get right: escaped quotes and a tab, bytes
// above 0x7F, and an id given in hex. The returned count leaves out the terminator, so id 100
// gives 12.
TEST(Resources, StringTableFromScript) {
    struct Case {
        UINT id;
        const char* text;
    } cases[] = {
        {100, "Hello, world"}, {101, "Say \"hi\"\tthen go"}, {102, "\xe9t\xe9"}, {0x70, "one two"},
    };
    for (const Case& c : cases) {
        char buf[64];
        EXPECT_EQ(LoadString(nullptr, c.id, buf, sizeof buf), static_cast<int>(strlen(c.text))) << c.id;
        EXPECT_STREQ(buf, c.text);
    }
    // Six bytes hold five characters and the terminator. The result is the count copied, 5, not
    // the 12 characters of the full string.
    char small[6];
    EXPECT_EQ(LoadString(nullptr, 100, small, sizeof small), 5);
    EXPECT_STREQ(small, "Hello");
    // The buffer starts as "x" so that an unknown id is seen to write an empty string; a call that
    // left the buffer untouched would fail the second check.
    char none[8] = "x";
    EXPECT_EQ(LoadString(nullptr, 9999, none, sizeof none), 0);
    EXPECT_STREQ(none, "");
}

// Files written one after another and synced later by name: the write-out
// starts with what was written (flushed first), and the sync by name
// finds the file or says it could not.
TEST(TextStreams, WritebackStartsWithTheTextAndSyncFileNeedsTheFile) {
    TempDir dir;
    std::string p = dir.Path() + "/t.txt";
    {
        TextOFStream out(p.c_str());
        out << "one\n";
        EXPECT_TRUE(out.start_writeback());
        // The stream is still open here, so without a flush these five bytes could still be
        // sitting in its buffer.
        EXPECT_EQ(ReadFile(p), "one\r\n");
    }
    EXPECT_TRUE(SyncFile(p.c_str()));
    EXPECT_FALSE(SyncFile((dir.Path() + "/missing").c_str()));
    EXPECT_FALSE(SyncFile(nullptr));
    // The parent folders do not exist, so the open fails, and start_writeback has to report that
    // instead of succeeding with nothing to write.
    TextOFStream nowhere((dir.Path() + "/no/such/dir").c_str());
    EXPECT_FALSE(nowhere.start_writeback());
}

TEST(TextStreams, LineEndsAreCrLfOnDisk) {
    TempDir dir;
    std::string p = dir.Path() + "/t.txt";
    {
        TextOFStream out(p.c_str());
        ASSERT_TRUE(out.is_open());
        // Every LF gains a CR, even one that already follows a CR: "second\r\n" becomes
        // "second\r\r\n". Reading drops just the CR next to the LF, so the line comes back as
        // "second\r" and the round trip loses nothing.
        out << "first\nsecond\r\n\nlast";
        EXPECT_TRUE(out.sync_to_disk());
    }
    EXPECT_EQ(ReadFile(p), "first\r\nsecond\r\r\n\r\nlast");
    TextIFStream in(p.c_str());
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // The empty entry is the bare newline after "second"; "last" has no line end and is still
    // returned by getline.
    std::vector<std::string> want{"first", "second\r", "", "last"};
    EXPECT_EQ(lines, want);

    TextIFStream missing((dir.Path() + "/nope").c_str());
    EXPECT_FALSE(missing.is_open());
    EXPECT_TRUE(missing.fail());

    // The stdio form must translate the same way as the streams. Mode "w" also empties the file,
    // so none of the earlier text may show in the result.
    FILE* f = TextFOpen(p.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("a\nb\n", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile(p), "a\r\nb\r\n");
    f = TextFOpen(p.c_str(), "r");
    char buf[16];
    ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "a\n");
    std::fclose(f);
}

// The CR is byte 65536 and its LF is byte 65537, so a reader that looks for the pair only within
// one 64 KB block would let the CR through. It has to hold the CR back until it knows the next
// byte. The CR at the very end has no LF after it and must be kept, not dropped while waiting for
// one.
TEST(TextStreams, CrLfSplitAcrossReadBuffers) {
    TempDir dir;
    std::string p = dir.Path() + "/big.txt";
    std::string body(65535, 'x');  // puts the CR at the end of the first 64 KB read
    {
        // A plain binary stream writes the bytes as they stand; a text stream would add a second
        // CR and shift the boundary.
        std::ofstream raw(p, std::ios::binary);
        raw << body << "\r\nend\r";
    }
    TextIFStream in(p.c_str());
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), body + "\nend\r");
}

TEST(PlainFiles, OpenReadSeekAndExist) {
    TempDir dir;
    std::string p = dir.Path() + "/f.bin";
    HFILE h = _lcreat(p.c_str(), 0);
    ASSERT_NE(h, HFILE_ERROR);
    EXPECT_EQ(_lwrite(h, "abcdef", 6), 6u);
    EXPECT_EQ(_lclose(h), 0);

    OFSTRUCT of;
    EXPECT_EQ(OpenFile(p.c_str(), &of, OF_EXIST), 1);
    EXPECT_EQ(OpenFile((dir.Path() + "/none").c_str(), &of, OF_EXIST), HFILE_ERROR);
    h = OpenFile(p.c_str(), &of, OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    // The last argument is the origin: 0 counts from the start, 2 from the end. From offset 2 of
    // six bytes, a read of 8 returns the 4 that are left, and the zeroed buffer supplies the
    // terminator for the string comparison. Seeking 0 from the end then gives the file's size, 6.
    EXPECT_EQ(_llseek(h, 2, 0), 2);
    char buf[8] = {0};
    EXPECT_EQ(_lread(h, buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(_llseek(h, 0, 2), 6);
    _lclose(h);
    EXPECT_EQ(OpenFile(p.c_str(), &of, OF_DELETE), 1);
    EXPECT_EQ(_lopen(p.c_str(), OF_READ), HFILE_ERROR);
}

// A rename keeps an existing name unless told to replace it, as the
// platform's does: a program that replaces a file must say so.
TEST(PlainFiles, RenameReplacesOnlyWhenAskedTo) {
    TempDir dir;
    std::string from = dir.Path() + "/new", to = dir.Path() + "/old", none = dir.Path() + "/none";
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, so calls with different
        // flags fit one table.
        BOOL (*move)(LPCSTR, LPCSTR);
        BOOL moved;
        DWORD error;
        const char* left;  // what the target then holds
    } cases[] = {
        {"MoveFile", [](LPCSTR a, LPCSTR b) { return MoveFile(a, b); }, FALSE, ERROR_ALREADY_EXISTS, "old"},
        {"MoveFileEx, no flags", [](LPCSTR a, LPCSTR b) { return MoveFileEx(a, b, 0); }, FALSE, ERROR_ALREADY_EXISTS,
         "old"},
        {"MoveFileEx, replace",
         [](LPCSTR a, LPCSTR b) { return MoveFileEx(a, b, MOVEFILE_REPLACE_EXISTING); }, TRUE, 0, "new"},
        {"MoveFileEx, replace written through",
         [](LPCSTR a, LPCSTR b) { return MoveFileEx(a, b, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH); },
         TRUE, 0, "new"},
    };
    for (const Case& c : cases) {
        // Both files are made anew for each case, since a case that moves uses up the source and
        // changes the target.
        ASSERT_TRUE(WriteFile(from, "new") && WriteFile(to, "old"));
        EXPECT_EQ(c.move(from.c_str(), to.c_str()), c.moved) << c.what;
        // The last error has a meaning only after a failure, so the 0 in the succeeding cases is
        // never compared.
        if (!c.moved) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        EXPECT_EQ(ReadFile(to), c.left) << c.what;
        EXPECT_EQ(access(from.c_str(), F_OK) == 0, !c.moved) << c.what << ": the old name goes only with a move";
        // A refused move leaves the source behind; after a successful one there is nothing here to
        // remove.
        std::remove(from.c_str());
    }
    // A fresh name takes the file either way; a missing file moves nowhere.
    ASSERT_TRUE(WriteFile(from, "new"));
    EXPECT_TRUE(MoveFileEx(from.c_str(), none.c_str(), MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadFile(none), "new");
    // The source went with the move just above while the target still exists. Both errors could
    // apply, and the missing source is the one that must be reported.
    EXPECT_FALSE(MoveFile(from.c_str(), to.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// Without an application manifest that names UTF-8 (this test program has
// none), the code page is the Western 8-bit one, as on the platform.
TEST(CodePage, WithoutAManifestIsTheWesternOne) { EXPECT_EQ(GetACP(), static_cast<UINT>(CP_WESTERN)); }

TEST(TempFiles, UniqueNamesAreCreated) {
    TempDir dir;
    char a[MAX_PATH], b[MAX_PATH];
    // A number of 0 asks the call to pick one itself and to create the file, which is what keeps
    // the second call from handing out the same name.
    UINT na = GetTempFileName(dir.Path().c_str(), "MAIL", 0, a);
    UINT nb = GetTempFileName(dir.Path().c_str(), "MAIL", 0, b);
    ASSERT_NE(na, 0u);
    ASSERT_NE(nb, 0u);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(access(a, F_OK), 0) << "the file exists once named";
    std::string base = std::string(a).substr(dir.Path().size() + 1);
    EXPECT_EQ(base.rfind("MAI", 0), 0u) << base;
    // Only the returned count is checked. Eight bytes may be too few for the path, so the contents
    // of tp are not looked at.
    char tp[8];
    EXPECT_GT(GetTempPath(sizeof tp, tp), 0u);
}

// Both forms keep the prefix's first three characters; the 16-bit one, in
// the temporary folder, puts a '~' before them ("~NWZ97C2.TMP").
TEST(TempFiles, NamesKeepThreeCharactersOfThePrefix) {
    TempDir dir;
    // The 16-bit form is given a drive and no folder, so TMPDIR is what brings its files into the
    // test's folder, where the full name can be compared.
    ScopedEnv tmp("TMPDIR", dir.Path());
    struct Case {
        bool b16;
        const char* prefix;
        const char* start;
    } cases[] = {
        {false, "NWZ", "NWZ"}, {false, "MAIL", "MAI"}, {false, "", ""},
        {true, "NWZ", "~NWZ"}, {true, "MAIL", "~MAI"}, {true, "A", "~A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.b16 ? "16-bit " : "") + c.prefix);
        char name[MAX_PATH];
        UINT n = c.b16 ? static_cast<UINT>(GetTempFileName16(GetTempDrive(0), c.prefix, 0, name))
                       : GetTempFileName(dir.Path().c_str(), c.prefix, 0, name);
        ASSERT_NE(n, 0u);
        // The return value is the number used in the name, in upper-case hex without padding:
        // 0x97C2 with the prefix "NWZ" gives "NWZ97C2.TMP". An empty prefix leaves the digits
        // alone at the start.
        char hex[8];
        std::snprintf(hex, sizeof hex, "%X", n);
        EXPECT_EQ(std::string(name), dir.Path() + "/" + c.start + hex + ".TMP");
        EXPECT_EQ(access(name, F_OK), 0);
    }
}

// The file a temporary name was made for is what every later call finds
// under that name, however the program goes on after making it.
TEST(TempFiles, WhatIsWrittenUnderTheNameIsTheFile) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const char* name)> between;  // after the name was made, before the write
        // For a standard file stream, out with in opens only a file that exists and does not
        // truncate it. The cases that remove the file first still expect the open to succeed, so
        // here the name must work even when its file has gone.
        std::ios::openmode mode;
    } cases[] = {
        {"written at once", [](const char*) {}, std::ios::out | std::ios::in},
        {"written at once, truncating", [](const char*) {}, std::ios::out | std::ios::trunc},
        {"deleted first", [](const char* name) { DeleteFile(name); }, std::ios::out | std::ios::in},
        {"removed behind the layer's back, then another name made",
         [&dir](const char* name) {
             // Calling unlink directly means the layer is not told that the file went. Making
             // another name afterwards checks that the first one is not mixed up with it.
             unlink(name);
             char other[MAX_PATH];
             GetTempFileName(dir.Path().c_str(), "OTH", 0, other);
         },
         std::ios::out | std::ios::in},
        {"replaced by a file of its own", [](const char* name) { _lclose(_lcreat(name, 0)); },
         std::ios::out | std::ios::in},
        {"read first", [](const char* name) { TextIFStream in(name); }, std::ios::out | std::ios::in},
    };
    for (const Case& c : cases) {
        char name[MAX_PATH];
        ASSERT_NE(GetTempFileName(dir.Path().c_str(), "NWZ", 0, name), 0u) << c.what;
        c.between(name);
        {
            TextOFStream out(name, c.mode);
            ASSERT_TRUE(out.is_open()) << c.what;
            out << "line\n";
        }
        EXPECT_EQ(ReadFile(name), "line\r\n") << c.what;
        TextOFStream again(name, std::ios::out | std::ios::app);
        again << "more\n";
        // The stream stays in scope until the end of the round, so it is closed by hand before the
        // file is read and deleted.
        again.close();
        EXPECT_EQ(ReadFile(name), "line\r\nmore\r\n") << c.what;
        EXPECT_TRUE(DeleteFile(name)) << c.what;
    }
    // A name made and never opened is still a file of its own.
    char a[MAX_PATH], b[MAX_PATH];
    ASSERT_NE(GetTempFileName(dir.Path().c_str(), "NWZ", 0, a), 0u);
    ASSERT_NE(GetTempFileName(dir.Path().c_str(), "NWZ", 0, b), 0u);
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // it is read. The text must land in the first file and leave the second empty.
    TextOFStream(a, std::ios::out | std::ios::in) << "a\n";
    EXPECT_EQ(ReadFile(a), "a\r\n");
    EXPECT_EQ(ReadFile(b), "");
}

// The mask keeps the permission and special bits and drops the file type. Its largest result is
// 0xFFF, so 0xFFFF cannot be a real mode and stands for a failed stat.
unsigned ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// Mail is private: whatever the layer creates is the user's alone even
// under a umask that lets everyone read, and a file that was there before
// keeps its mode (a store made by an earlier version goes on working).
TEST(PlainFiles, CreatedFilesAndDirectoriesAreTheUsersAlone) {
    TempDir dir;
    // With a umask of 0 no bits are taken away, so the modes seen below are exactly those the
    // layer asked for. The umask belongs to the whole process, hence the restore at the end.
    mode_t old = umask(0);
    struct Case {
        const char* name;
        // Runs twice for each case, first with no file and then with one present, so every entry
        // has to succeed both ways.
        std::function<bool(const std::string&)> create;
    } cases[] = {
        {"_lcreat", [](const std::string& p) { return _lclose(_lcreat(p.c_str(), 0)) == 0; }},
        {"OpenFile", [](const std::string& p) {
             OFSTRUCT of;
             return _lclose(OpenFile(p.c_str(), &of, OF_CREATE | OF_WRITE)) == 0;
         }},
        {"TextOFStream", [](const std::string& p) { return TextOFStream(p.c_str()).is_open(); }},
        {"TextOFStream append", [](const std::string& p) {
             return TextOFStream(p.c_str(), std::ios::out | std::ios::app).is_open();
         }},
        {"TextFOpen", [](const std::string& p) { FILE* f = TextFOpen(p.c_str(), "w"); return f && !std::fclose(f); }},
        {"TextFOpen binary", [](const std::string& p) {
             FILE* f = TextFOpen(p.c_str(), "wb");
             return f && !std::fclose(f);
         }},
        {"CreateFile", [](const std::string& p) {
             HANDLE h = CreateFile(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
             return h != INVALID_HANDLE_VALUE && CloseHandle(h);
         }},
        {"profile", [](const std::string& p) { return WritePrivateProfileString("S", "k", "v", p.c_str()) != 0; }},
        {"debug trace", [](const std::string& p) {
             // OutputDebugString returns nothing, so success is judged by whether the file named
             // in the variable exists afterwards.
             ScopedEnv trace("PLATFORM_DEBUG_OUTPUT", p);
             OutputDebugString("a line\n");
             return ModeOf(p) != 0xFFFF;
         }},
    };
    for (const Case& c : cases) {
        std::string p = dir.Path() + "/" + c.name;
        ASSERT_TRUE(c.create(p)) << c.name;
        EXPECT_EQ(ModeOf(p), 0600u) << c.name;
        // 0644 differs from the 0600 used at creation, so a second open that set the mode again
        // would show.
        chmod(p.c_str(), 0644);
        ASSERT_TRUE(c.create(p)) << c.name;
        EXPECT_EQ(ModeOf(p), 0644u) << c.name << " changed the mode of a file that was there";
    }
    char temp[260];
    ASSERT_NE(GetTempFileName(dir.Path().c_str(), "MAI", 0, temp), 0u);
    EXPECT_EQ(ModeOf(temp), 0600u);
    std::string sub = dir.Path() + "/messages";
    ASSERT_TRUE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_EQ(ModeOf(sub), 0700u);
    umask(old);
}

}  // namespace

namespace {

// A share mode of 0 asks for sole use, and OPEN_ALWAYS creates the file if it is missing. On
// success the caller must close the handle; a refused open gives INVALID_HANDLE_VALUE.
HANDLE OpenAlone(const std::string& path) {
    return CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
}

// Opened without sharing, a file is held against every other such open,
// in this process or another, until it is closed or its process ends.
TEST(FileHandles, AFileOpenedWithoutSharingIsHeldUntilClosedOrItsProcessEnds) {
    TempDir dir;
    std::string path = dir.Path() + "/held";
    HANDLE h = OpenAlone(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The second open comes from the same process. Ordinary fcntl record locks do not conflict
    // within one process, so a hold built on them alone would not pass here.
    EXPECT_EQ(OpenAlone(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    HANDLE hShared = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(hShared, INVALID_HANDLE_VALUE) << "an open that shares is not held off";
    CloseHandle(hShared);
    pid_t child = fork();
    // The child reports through its exit status, 0 for a refused open. It leaves with _exit so
    // that it neither runs the test program's exit handlers nor flushes output buffers copied from
    // the parent.
    if (child == 0) _exit(OpenAlone(path) == INVALID_HANDLE_VALUE ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another process is held off too";
    EXPECT_TRUE(CloseHandle(h));
    h = OpenAlone(path);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // A holder that dies lets go.
    child = fork();
    if (child == 0) {
        OpenAlone(path);
        // SIGKILL cannot be caught, so no cleanup code runs in the child and only the system's own
        // release of its files can end the hold. The parent waits for the child's death before
        // trying the open.
        raise(SIGKILL);
    }
    waitpid(child, &status, 0);
    h = OpenAlone(path);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(FileHandles, WriteSeekAndCutBack) {
    TempDir dir;
    std::string path = dir.Path() + "/list";
    // This two-argument WriteFile is the test helper that fills a whole file by path; the call
    // written ::WriteFile below is the platform's, which works on a handle.
    WriteFile(path, "old\r\n");
    HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // OPEN_ALWAYS succeeds either way and tells through the last error whether the file was there,
    // so it is read before another platform call can change it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD dwSize = GetFileSize(h, nullptr);
    EXPECT_EQ(dwSize, 5u);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 5u);
    DWORD dwWritten = 0;
    EXPECT_TRUE(::WriteFile(h, "new\r\n", 5, &dwWritten, nullptr));
    EXPECT_EQ(dwWritten, 5u);
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_EQ(ReadFile(path), "old\r\nnew\r\n");
    // Undoes the append: the file grew from 5 to 10 bytes, the pointer goes back to the remembered
    // 5, and SetEndOfFile cuts at the pointer. Without the seek it would cut at 10 and remove
    // nothing.
    EXPECT_EQ(SetFilePointer(h, static_cast<LONG>(dwSize), nullptr, FILE_BEGIN), dwSize);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadFile(path), "old\r\n");
    h = CreateFile((path + "2").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Creating the file has to clear the last error; a number left from an earlier call could be
    // taken for "already existed".
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a new file";
    CloseHandle(h);
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(CreateFile((dir.Path() + "/none").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A replacing move replaces a file, never a folder or a device that has
// the name (as the platform cannot).
TEST(MoveFiles, AReplacingMoveReplacesAFileOnly) {
    TempDir dir;
    std::string from = dir.Path() + "/new", folder = dir.Path() + "/folder";
    WriteFile(from, "new");
    ASSERT_TRUE(CreateDirectory(folder.c_str(), nullptr));
    EXPECT_FALSE(MoveFileEx(from.c_str(), folder.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileEx(from.c_str(), "/dev/null", MOVEFILE_REPLACE_EXISTING));
    struct stat st;
    // A plain rename can put an ordinary file in place of a device node, so the test checks that
    // the name is still a character device. The source must also survive both refusals.
    EXPECT_TRUE(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
    EXPECT_EQ(ReadFile(from), "new");
}

// The seam fails the n-th write, sync or rename as a full disk does: the
// caller sees the failure and the system's number for it.
TEST(FileFaults, TheNthOperationFailsAsAFullDiskWould) {
    TempDir dir;
    std::string path = dir.Path() + "/f";
    struct Case {
        const char* name;
        // Each operation is called twice, once with the fault armed and once after it is spent, so
        // it must set up all it needs itself.
        std::function<bool()> op;
    } cases[] = {
        {"stream write", [&] {
             TextOFStream out(path.c_str());
             out << "x";
             // One character normally waits in the stream's buffer, so the write may not happen
             // until close. The state is therefore tested after it, not straight after the output.
             out.close();
             return !out.fail();
         }},
        {"stream sync", [&] {
             TextOFStream out(path.c_str());
             return out.sync_to_disk();
         }},
        {"_lwrite", [&] {
             HFILE h = _lcreat(path.c_str(), 0);
             bool ok = _lwrite(h, "x", 1) == 1;
             // The handle is closed before the loop reads the last error, so a close that succeeds
             // must not overwrite the number left by the failed write. The handle cases below rely
             // on the same.
             _lclose(h);
             return ok;
         }},
        {"WriteFile", [&] {
             HANDLE h = OpenAlone(path);
             DWORD n;
             bool ok = ::WriteFile(h, "x", 1, &n, nullptr);
             CloseHandle(h);
             return ok;
         }},
        {"FlushFileBuffers", [&] {
             HANDLE h = OpenAlone(path);
             bool ok = FlushFileBuffers(h);
             CloseHandle(h);
             return ok;
         }},
        {"SyncDirectory", [&] { return SyncDirectory(dir.Path().c_str()); }},
        {"MoveFileEx", [&] {
             // The source is written again for each call, as a successful move takes it away. This
             // helper's write must not use up the fault, or the error would not come from the
             // rename.
             WriteFile(path + ".new", "y");
             return MoveFileEx((path + ".new").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
         }},
    };
    for (const Case& c : cases) {
        // Arms the first operation to fail with ENOSPC, which the caller must see as
        // ERROR_DISK_FULL. Clearing the last error next keeps the number from the previous case
        // from passing for this one, and the call with zeros at the end of the round disarms the
        // seam.
        platform::SeamFailFileOp(1, ENOSPC);
        SetLastError(0);
        EXPECT_FALSE(c.op()) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL)) << c.name;
        EXPECT_TRUE(c.op()) << c.name << ": only the first fails";
        platform::SeamFailFileOp(0, 0);
    }
    char sz[128];
    // The caller's own buffer is filled, since no flag asks for one to be allocated. The system
    // text ends in CR LF, which a caller showing it within a line has to allow for.
    EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_DISK_FULL, 0, sz,
                            sizeof sz, nullptr),
              0u);
    EXPECT_STREQ(sz, "There is not enough space on the disk.\r\n");
}

}  // namespace
