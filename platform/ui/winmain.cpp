// The programs' entry: the toolkit is set up, then the program's WinMain runs.
#include "platform/ui.h"

int main(int argc, char** argv) { return platform::UiRunProgram(argc, argv); }
