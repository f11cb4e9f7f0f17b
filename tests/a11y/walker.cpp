// The AT-SPI walker (walk.py) as a helper process of the test, and the
// rules checked in the tree it returns.
#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>

#include "walker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <strings.h>

#include "platform/ui.h"
#include "platform/window.h"
#include "win/testseam.h"

namespace a11ytest {
namespace {

// The desktop bus as the test started on it: a fixture may point the
// program's credential store elsewhere, never the walker.
const char* const sg_startBus = getenv("DBUS_SESSION_BUS_ADDRESS");
const std::string sg_bus = sg_startBus ? sg_startBus : "";

struct Walker {
    pid_t pid = -1;
    int in = -1, out = -1;  // its standard input and output
    std::string pending;

    bool Start(std::string* error) {
        if (pid > 0) return true;
        signal(SIGPIPE, SIG_IGN);  // a walker that ended is found by its silence
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
            *error = std::strerror(errno);
            return false;
        }
        std::string script = std::string(TEST_SOURCE_DIR) + "/tests/a11y/walk.py";
        std::string self = std::to_string(getpid());
        pid = fork();
        if (pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", sg_bus.c_str(), 1);
            execl("/usr/bin/python3", "python3", script.c_str(), self.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        fcntl(out, F_SETFL, O_NONBLOCK);
        return pid > 0;
    }

    ~Walker() { Stop(); }

    void Stop() {
        if (pid <= 0) return;
        close(in);
        close(out);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        pending.clear();
    }

    // One line of its output, the program's loop running meanwhile (it
    // answers the walker's questions).
    bool Line(std::string* line) {
        auto done = [&] {
            char buf[65536];
            ssize_t n;
            while ((n = read(out, buf, sizeof buf)) > 0) pending.append(buf, static_cast<size_t>(n));
            return pending.find('\n') != std::string::npos || n == 0;
        };
        if (!platform::PumpMessagesUntil(done, 30000)) return false;
        size_t eol = pending.find('\n');
        if (eol == std::string::npos) return false;
        *line = pending.substr(0, eol);
        pending.erase(0, eol + 1);
        return true;
    }
};

Walker& TheWalker() {
    static Walker w;
    return w;
}

Node FromJson(const QJsonArray& a) {
    Node n;
    n.role = a.at(0).toString().toStdString();
    n.name = a.at(1).toString().toStdString();
    n.focusable = a.at(2).toBool();
    n.keys = a.at(3).toString().toStdString();
    for (const QJsonValue& c : a.at(4).toArray()) n.children.push_back(FromJson(c.toArray()));
    return n;
}

// Roles that are furniture: they take the keyboard for their children or
// for nothing, and nobody needs them named.
const std::set<std::string> kFurniture = {"application", "frame",     "filler",      "panel",     "layered pane",
                                          "menu bar",    "popup menu", "scroll bar", "separator", "label",
                                          "viewport",    "scroll pane", "redundant object"};

void Generic(const Node& n, const std::string& path, std::vector<std::string>* out) {
    std::string here = path + "/" + n.role + (n.name.empty() ? "" : " '" + n.name + "'");
    if (n.focusable && n.name.empty() && !kFurniture.count(n.role)) out->push_back("unnamed " + n.role + " at " + here);
    if (n.name.find('\t') != std::string::npos) out->push_back("a tab in the name of " + here);
    if (n.role == "list item" &&
        (n.name.find("  ") != std::string::npos || (!n.name.empty() && (n.name.front() == ' ' || n.name.back() == ' '))))
        out->push_back("padding in " + here);
    for (const Node& c : n.children) Generic(c, here, out);
}

std::string Text(HWND h) {
    char sz[256] = "";
    GetWindowText(h, sz, sizeof sz);
    return sz;
}

bool IsClass(HWND h, const char* cls) {
    char sz[32] = "";
    GetClassName(h, sz, sizeof sz);
    return strcasecmp(sz, cls) == 0;
}

// The role a screen reader must hear for a control of this kind; empty for
// kinds the rule says nothing about.
std::string RoleOf(HWND h) {
    LONG style = GetWindowLong(h, GWL_STYLE);
    if (IsClass(h, "EDIT")) return (style & ES_PASSWORD) ? "password text" : "text";
    if (IsClass(h, "LISTBOX")) return "list";
    if (!IsClass(h, "BUTTON")) return "";
    switch (style & 0xf) {
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return "radio button";
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: return "check box";
    case BS_GROUPBOX: return "";
    default: return "push button";
    }
}

void Count(const Node& n, std::multiset<std::string>* roles) {
    roles->insert(n.role);
    for (const Node& c : n.children) Count(c, roles);
}

const Node* Find(const Node& n, const std::string& role, const std::string& name) {
    if (n.role == role && n.name == name) return &n;
    for (const Node& c : n.children)
        if (const Node* f = Find(c, role, name)) return f;
    return nullptr;
}

void Collect(const Node& n, const std::string& role, std::vector<const Node*>* out) {
    if (n.role == role) out->push_back(&n);
    for (const Node& c : n.children) Collect(c, role, out);
}

std::vector<HWND> Controls(HWND window) {
    std::vector<HWND> out;
    for (HWND h : platform::AllWindows())
        if (IsWindow(h) && GetParent(h) == window && IsWindowVisible(h)) out.push_back(h);
    return out;
}

bool Inside(const RECT& in, const RECT& box) {
    return in.left >= box.left && in.top >= box.top && in.right <= box.right && in.bottom <= box.bottom;
}

// The tree as an outline, for a failure's message.
std::string Outline(const Node& n, int depth) {
    std::string s = "\n" + std::string(static_cast<size_t>(depth) * 2, ' ') + n.role + " '" + n.name + "'";
    for (const Node& c : n.children) s += Outline(c, depth + 1);
    return s;
}

// The window's controls in the roles their kinds have, as many as there
// are; and inside each group box the controls that lie in it.
void Roles(const Node& root, HWND window, std::vector<std::string>* out) {
    bool dialog = IsClass(window, "#32770");
    const Node* w = Find(root, dialog ? "dialog" : "frame", Text(window));
    if (!w) {
        out->push_back("no window '" + Text(window) + "' in the tree:" + Outline(root, 1));
        return;
    }
    std::multiset<std::string> expected, seen;
    std::vector<HWND> controls = Controls(window);
    for (HWND h : controls)
        if (!RoleOf(h).empty()) expected.insert(RoleOf(h));
    Count(*w, &seen);
    for (const char* role : {"radio button", "check box", "text", "password text", "list", "push button"})
        if (seen.count(role) != expected.count(role))
            out->push_back("'" + Text(window) + "': " + std::to_string(seen.count(role)) + " " + role + " for " +
                           std::to_string(expected.count(role)) + " such controls");
    for (HWND box : controls) {
        if (!IsClass(box, "BUTTON") || (GetWindowLong(box, GWL_STYLE) & 0xf) != BS_GROUPBOX) continue;
        RECT rb;
        GetWindowRect(box, &rb);
        std::multiset<std::string> inside, held;
        for (HWND h : controls) {
            RECT rc;
            GetWindowRect(h, &rc);
            if (h != box && !RoleOf(h).empty() && Inside(rc, rb)) inside.insert(RoleOf(h));
        }
        std::string title = Text(box);
        title.erase(std::remove(title.begin(), title.end(), '&'), title.end());
        const Node* g = Find(*w, "panel", title);
        if (g) Count(*g, &held);
        for (const std::string& role : std::set<std::string>(inside.begin(), inside.end()))
            if (held.count(role) != inside.count(role))
                out->push_back("group '" + title + "' holds " + std::to_string(held.count(role)) + " " + role +
                               " of the " + std::to_string(inside.count(role)) + " inside it");
    }
}

}  // namespace

void JoinAccessibilityBus() {
    platform::UiSetUpForTests();
    QAccessible::isActive();
}

bool WalkProgram(Node* root, std::string* error) {
    // A walker that could not join the accessibility bus (a busy machine
    // delays the bus's answer past its patience) ends: a new one tries.
    std::string line;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Walker& w = TheWalker();
        if (!w.Start(error)) return false;
        // A window's newest title shows at most 50 ms late (mdi.cpp).
        platform::PumpMessagesUntil([] { return false; }, 60);
        if (write(w.in, "walk\n", 5) == 5 && w.Line(&line)) break;
        *error = "the walker did not answer";
        line.clear();
        w.Stop();
    }
    if (line.empty()) return false;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    if (!doc.isArray()) {
        *error = "the walker found no program: " + line;
        return false;
    }
    *root = FromJson(doc.array());
    return true;
}

std::vector<std::string> Problems(const Node& root, const std::vector<HWND>& windows) {
    std::vector<std::string> out;
    Generic(root, "", &out);
    for (HWND h : windows) Roles(root, h, &out);
    return out;
}

std::vector<const Node*> FindRole(const Node& root, const std::string& role) {
    std::vector<const Node*> out;
    Collect(root, role, &out);
    return out;
}

}  // namespace a11ytest
