// ShellExecute over the desktop's opener (xdg-open), started without a shell
// so that nothing in the address can become a command; its exit is not
// waited for. Under the test seam the call is recorded and nothing starts.
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "shellapi.h"
#include "win/testseam.h"

extern char** environ;

HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR, LPCSTR, INT) {
    auto result = [](uintptr_t u) { return reinterpret_cast<HINSTANCE>(u); };
    if (!lpFile || !*lpFile || (lpOperation && std::strcmp(lpOperation, "open") != 0)) return result(SE_ERR_NOASSOC);
    // A name that begins with "-" would be read as an option.
    if (lpFile[0] == '-') return result(SE_ERR_FNF);
    if (platform::SeamShellExecute(lpFile, static_cast<int>(reinterpret_cast<uintptr_t>(hwnd)))) return result(42);
    std::string file = lpFile;
    char szOpener[] = "xdg-open";
    char* argv[] = {szOpener, &file[0], nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, szOpener, nullptr, nullptr, argv, environ) != 0) return result(SE_ERR_NOASSOC);
    // The opener ends at once, handing the address on; it is reaped when
    // it has, so that no zombie stays behind.
    for (int i = 0; i < 50 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) Sleep(20);
    return result(42);
}
