// The programs' entry: the toolkit is set up, then the program's WinMain runs
// with the command line that the toolkit left.
#include <QApplication>
#include <string>

#include "platform/ui.h"
#include "platform/window.h"

namespace platform {
namespace {

// The words after the program's name, joined as the system joins them: a
// word with a blank or a quote in it is quoted, its quotes escaped.
std::string CommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (!line.empty()) line += ' ';
        if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
            line += word;
            continue;
        }
        line += '"';
        for (char c : word) {
            if (c == '"') line += '\\';
            line += c;
        }
        line += '"';
    }
    return line;
}

}  // namespace

int UiRunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    UiSetUp(argc, argv);
    UiCloseOnEndSignals();
    std::string cmdLine = CommandLine(argc, argv);
    int code = WinMain(AppInstance(), nullptr, cmdLine.data(), SW_SHOWNORMAL);
    UiTearDown();
    return code;
}

}  // namespace platform

int main(int argc, char** argv) { return platform::UiRunProgram(argc, argv); }
