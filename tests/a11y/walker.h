// The accessibility tree of this test's own process, walked over AT-SPI by
// a helper process while the program's loop answers it, and the rules that
// every window of the programs must keep in it.
#pragma once
#include <string>
#include <vector>

#include "windows.h"

namespace a11ytest {

struct Node {
    std::string role, name, keys;
    bool focusable = false;
    std::vector<Node> children;
};

// Sets the window system up and has the toolkit join the accessibility bus
// (it does so on its first use, which must find the desktop bus).
void JoinAccessibilityBus();

// Walks the whole program (every window now shown); false when the walker
// did not answer in time (the reason is in *error).
bool WalkProgram(Node* root, std::string* error);

// What a screen reader would stumble on, one line each: a focusable
// control without a name, a name with a tab in it, a list item with its
// padding; and, for each window given, a control read in a role that its
// kind does not have, or outside the group box it lies in.
std::vector<std::string> Problems(const Node& root, const std::vector<HWND>& windows);

// The nodes of this role, anywhere below.
std::vector<const Node*> FindRole(const Node& root, const std::string& role);

}  // namespace a11ytest
