// The programs' entry: the toolkit is set up, then the program's WinMain runs.
#include <QApplication>

#include "platform/ui.h"
#include "platform/window.h"

namespace platform {

int UiRunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    UiSetUp(argc, argv);
    int code = WinMain(AppInstance(), nullptr, const_cast<char*>(""), SW_SHOWNORMAL);
    UiTearDown();
    return code;
}

}  // namespace platform

int main(int argc, char** argv) { return platform::UiRunProgram(argc, argv); }
