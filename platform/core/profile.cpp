// Profile files: "[section]" headers and "key=value" lines, read whole on
// every call and replaced atomically on every change.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <win/textfile.h>

#include "filemode.h"
#include "windows.h"

namespace {

struct Line {
    enum Kind { OTHER, SECTION, KEY };
    Kind kind = OTHER;
    std::string text;   // the line as it stands in the file, without its line end
    std::string name;   // section or key name, blanks trimmed
    std::string value;  // a key's value, blanks trimmed, quotes kept
};

using Lines = std::vector<Line>;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Names compare without regard to ASCII case; other bytes must match.
bool SameName(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

Line ParseLine(std::string text) {
    Line line;
    line.text = std::move(text);
    std::string t = Trim(line.text);
    if (t.empty() || t[0] == ';') return line;
    if (t[0] == '[') {
        size_t close = t.find(']');
        line.kind = Line::SECTION;
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) return line;
    line.kind = Line::KEY;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
    return line;
}

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// The user's settings directory; relative XDG_CONFIG_HOME values are ignored,
// as the base directory rules require.
std::string SettingsDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    std::string home = HomeDir();
    return home.empty() ? "" : home + "/.config";
}

bool MakeDirs(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// A bare name lives in the settings directory; a name with a path is used as
// it stands. Empty when there is no usable path.
std::string ProfilePath(LPCSTR lpFileName, bool forWriting) {
    if (!lpFileName || !*lpFileName) return "";
    if (std::strchr(lpFileName, '/')) return lpFileName;
    std::string dir = SettingsDir();
    if (dir.empty()) return "";
    if (forWriting && !MakeDirs(dir)) return "";
    return dir + "/" + lpFileName;
}

// Reads the file into lines; a missing file reads as empty. FALSE only when
// the file exists but cannot be read, so that a write never replaces a file
// it could not see.
bool ReadLines(const std::string& path, Lines* lines) {
    lines->clear();
    if (path.empty()) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    std::string data;
    char buf[8192];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(fd);
            return false;
        }
        if (r == 0) break;
        data.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    size_t pos = 0;
    while (pos < data.size()) {
        size_t nl = data.find('\n', pos);
        size_t end = nl == std::string::npos ? data.size() : nl;
        size_t stop = end;
        if (stop > pos && data[stop - 1] == '\r') --stop;
        lines->push_back(ParseLine(data.substr(pos, stop - pos)));
        pos = end + 1;
    }
    return true;
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// A new profile holds the user's settings (server names, the mailbox
// name): the user's alone, as every file the layer creates.
mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return platform::kPrivateFileMode & ~mask;
}

// The file a name stands for: a symbolic link stays a link and the file it
// points to is the one replaced.
std::string TargetOf(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

// "dir/.name" + suffix beside the file: the lock file and the one temporary
// file of each profile file.
std::string Beside(const std::string& target, const char* suffix) {
    size_t slash = target.find_last_of('/');
    if (slash == std::string::npos) return "." + target + suffix;
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1) + suffix;
}

std::string DirOf(const std::string& target) {
    size_t slash = target.find_last_of('/');
    return slash == std::string::npos ? "." : target.substr(0, slash ? slash : 1);
}

// Writers of one file take turns: each holds an exclusive lock on the lock
// file beside it from reading the file to renaming the new one into place,
// so no writer replaces the file with a copy made before another's change.
// A holder that never lets go (a stopped process) makes the write fail
// after a bound instead of hanging the program.
class WriteLock {
public:
    explicit WriteLock(const std::string& target) {
        m_fd = ::open(Beside(target, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_held = true;
    }
    ~WriteLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing lets the lock go
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

// Writes the new file under the one temporary name beside the old one
// (what a killed writer left there is overwritten), flushes it to disk and
// renames it over the old one, so a crash leaves either the old or the new
// file whole. Called with the write lock held.
bool ReplaceFile(const std::string& target, const Lines& lines) {
    mode_t mode = NewFileMode();
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    std::string data;
    for (const Line& line : lines) data += line.text + "\r\n";

    std::string tmp = Beside(target, ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    SyncDirectory(DirOf(target).c_str());
    return true;
}

// Index of the first header of the section, or npos. Names are looked up
// with their outer blanks trimmed, as they are read and written.
size_t FindSection(const Lines& lines, LPCSTR section) {
    std::string name = Trim(section);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::SECTION && SameName(lines[i].name, name.c_str())) return i;
    return std::string::npos;
}

// One past the last line of the section whose header is at index s.
size_t SectionEnd(const Lines& lines, size_t s) {
    size_t i = s + 1;
    while (i < lines.size() && lines[i].kind != Line::SECTION) ++i;
    return i;
}

size_t FindKey(const Lines& lines, size_t s, LPCSTR key) {
    std::string name = Trim(key);
    size_t end = SectionEnd(lines, s);
    for (size_t i = s + 1; i < end; ++i)
        if (lines[i].kind == Line::KEY && SameName(lines[i].name, name.c_str())) return i;
    return std::string::npos;
}

std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
    return v;
}

std::optional<std::string> LookUp(LPCSTR section, LPCSTR key, LPCSTR lpFileName) {
    Lines lines;
    if (!ReadLines(ProfilePath(lpFileName, false), &lines)) return std::nullopt;
    size_t s = FindSection(lines, section);
    if (s == std::string::npos) return std::nullopt;
    size_t k = FindKey(lines, s, key);
    if (k == std::string::npos) return std::nullopt;
    return Unquote(lines[k].value);
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (SameName(n, name.c_str())) return true;
    return false;
}

// Names separated by NULs with a second NUL at the end. When they do not
// fit, the last one is cut short and the result is nSize - 2.
DWORD CopyList(const std::vector<std::string>& names, LPSTR out, DWORD nSize) {
    if (nSize < 2) {
        out[0] = 0;
        return 0;
    }
    size_t pos = 0;
    for (const std::string& n : names) {
        if (pos + n.size() + 2 > nSize) {
            if (pos < nSize - 2) std::memcpy(out + pos, n.data(), nSize - 2 - pos);
            out[nSize - 2] = 0;
            out[nSize - 1] = 0;
            return nSize - 2;
        }
        std::memcpy(out + pos, n.data(), n.size());
        pos += n.size();
        out[pos++] = 0;
    }
    out[pos] = 0;
    if (pos == 0) out[1] = 0;
    return static_cast<DWORD>(pos);
}

// The caller reads a C string: a NUL inside the value (a damaged file)
// ends it there, and the count says how much of it the caller has.
DWORD CopyValue(const std::string& v, LPSTR out, DWORD nSize) {
    size_t len = std::min(v.find('\0'), v.size());
    size_t n = len < nSize - 1 ? len : nSize - 1;
    std::memcpy(out, v.data(), n);
    out[n] = 0;
    return static_cast<DWORD>(n);
}

// A line end inside a name or value would split the line into others (a
// value could add keys or sections of its own); '=' in a key, ']' in a
// section and a leading ';' or '[' would be read back as something else.
bool SafeSection(LPCSTR s) {
    std::string t = Trim(s);
    return !t.empty() && t.find_first_of("\r\n]") == std::string::npos;
}

bool SafeKey(LPCSTR k) {
    std::string t = Trim(k);
    return !t.empty() && t[0] != ';' && t[0] != '[' && t.find_first_of("\r\n=") == std::string::npos;
}

bool SafeValue(LPCSTR v) { return std::strpbrk(v, "\r\n") == nullptr; }

// Values that the reader would change (outer blanks trimmed, a pair of
// outer quotes removed) are written in quotes so that they read back as
// they were written.
std::string StoredValue(const std::string& v) {
    if (v.empty()) return v;
    bool blanks = IsBlank(v.front()) || IsBlank(v.back());
    if (blanks || Unquote(v).size() != v.size()) return "\"" + v + "\"";
    return v;
}

Line KeyLine(const std::string& key, const std::string& value) {
    return ParseLine(key + "=" + StoredValue(value));
}

// Drops the section's headers and entries; comments stay where they were.
bool DeleteSection(Lines* lines, LPCSTR section) {
    bool changed = false;
    size_t s;
    while ((s = FindSection(*lines, section)) != std::string::npos) {
        size_t end = SectionEnd(*lines, s);
        Lines kept;
        for (size_t i = s + 1; i < end; ++i)
            if (Trim((*lines)[i].text).starts_with(";")) kept.push_back((*lines)[i]);
        lines->erase(lines->begin() + static_cast<long>(s), lines->begin() + static_cast<long>(end));
        lines->insert(lines->begin() + static_cast<long>(s), kept.begin(), kept.end());
        changed = true;
    }
    return changed;
}

bool DeleteKey(Lines* lines, LPCSTR section, LPCSTR key) {
    size_t s = FindSection(*lines, section);
    if (s == std::string::npos) return false;
    bool changed = false;
    size_t k;
    while ((k = FindKey(*lines, s, key)) != std::string::npos) {
        lines->erase(lines->begin() + static_cast<long>(k));
        changed = true;
    }
    return changed;
}

bool SetKey(Lines* lines, LPCSTR section, LPCSTR key, LPCSTR value) {
    size_t s = FindSection(*lines, section);
    if (s == std::string::npos) {
        Line header = ParseLine(std::string("[") + Trim(section) + "]");
        lines->push_back(header);
        lines->push_back(KeyLine(Trim(key), value));
        return true;
    }
    size_t k = FindKey(*lines, s, key);
    if (k != std::string::npos) {
        Line replaced = KeyLine((*lines)[k].name, value);
        if (replaced.text == (*lines)[k].text) return false;
        (*lines)[k] = replaced;
        return true;
    }
    // After the section's last entry, before the blank lines and comments
    // that lead to the next section.
    size_t at = s + 1, end = SectionEnd(*lines, s);
    for (size_t i = s + 1; i < end; ++i) {
        std::string t = Trim((*lines)[i].text);
        if (!t.empty() && t[0] != ';') at = i + 1;
    }
    lines->insert(lines->begin() + static_cast<long>(at), KeyLine(Trim(key), value));
    return true;
}

}  // namespace

DWORD GetPrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                              DWORD nSize, LPCSTR lpFileName) {
    if (!lpReturnedString || nSize == 0) return 0;
    if (!lpAppName || !lpKeyName) {
        Lines lines;
        std::vector<std::string> names;
        if (ReadLines(ProfilePath(lpFileName, false), &lines)) {
            size_t s = lpAppName ? FindSection(lines, lpAppName) : 0;
            size_t end = lpAppName && s != std::string::npos ? SectionEnd(lines, s) : lines.size();
            Line::Kind kind = lpAppName ? Line::KEY : Line::SECTION;
            for (size_t i = lpAppName ? s + 1 : 0; s != std::string::npos && i < end; ++i)
                if (lines[i].kind == kind && !lines[i].name.empty() && !Listed(names, lines[i].name))
                    names.push_back(lines[i].name);
        }
        return CopyList(names, lpReturnedString, nSize);
    }
    std::optional<std::string> value = LookUp(lpAppName, lpKeyName, lpFileName);
    if (value) return CopyValue(*value, lpReturnedString, nSize);
    std::string def = lpDefault ? lpDefault : "";
    while (!def.empty() && IsBlank(def.back())) def.pop_back();
    return CopyValue(def, lpReturnedString, nSize);
}

UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    std::optional<std::string> value = LookUp(lpAppName, lpKeyName, lpFileName);
    if (!value) return static_cast<UINT>(nDefault);
    // A number too large for UINT reads as the largest UINT rather than
    // wrapping round to some unrelated small number.
    unsigned long long n = 0;
    for (char c : *value) {
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<unsigned>(c - '0');
        if (n > UINT_MAX_TARGET) return static_cast<UINT>(UINT_MAX_TARGET);
    }
    return static_cast<UINT>(n);
}

BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
    if (!lpAppName || !SafeSection(lpAppName)) return FALSE;
    if (lpKeyName && !SafeKey(lpKeyName)) return FALSE;
    if (lpKeyName && lpString && !SafeValue(lpString)) return FALSE;
    std::string path = ProfilePath(lpFileName, true);
    if (path.empty()) return FALSE;
    std::string target = TargetOf(path);
    WriteLock lock(target);
    if (!lock.Held()) return FALSE;
    Lines lines;
    if (!ReadLines(target, &lines)) return FALSE;
    bool changed;
    if (!lpKeyName)
        changed = DeleteSection(&lines, lpAppName);
    else if (!lpString)
        changed = DeleteKey(&lines, lpAppName, lpKeyName);
    else
        changed = SetKey(&lines, lpAppName, lpKeyName, lpString);
    if (!changed) return TRUE;
    return ReplaceFile(target, lines) ? TRUE : FALSE;
}
