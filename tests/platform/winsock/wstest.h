// The fixture of the Winsock tests: Winsock started, and a hidden window
// whose procedure records every socket and lookup notification posted to it.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/netfault.h"
#include "platform/reactor.h"
#include "platform/window.h"
#include "win/testseam.h"
#include "winsock.h"

namespace wstest {

constexpr UINT kSocketMsg = WM_USER + 6;
constexpr UINT kLookupMsg = WM_USER + 1;
constexpr UINT kMarkerMsg = WM_USER + 9;

struct Note {
    UINT msg;
    WPARAM wParam;
    int low;    // the event, or the length of a lookup's result
    int error;  // the high word
};

class WinsockTest : public ::testing::Test {
protected:
    void SetUp() override {
        Current() = this;
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = platform::AppInstance();
        wc.lpszClassName = "WinsockTestWnd";
        RegisterClass(&wc);
        WSADATA d;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &d), 0);
        hwnd = CreateWindow("WinsockTestWnd", "", 0, 0, 0, 0, 0, nullptr, nullptr, platform::AppInstance(), nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    void TearDown() override {
        platform::NetFaultClear();
        WSACleanup();
        DestroyWindow(hwnd);
        Current() = nullptr;
    }

    static WinsockTest*& Current() {
        static WinsockTest* t = nullptr;
        return t;
    }

    static LRESULT Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
        WinsockTest* t = Current();
        if (!t || h != t->hwnd) return DefWindowProc(h, msg, wParam, lParam);
        if (msg == kMarkerMsg) {
            ++t->markers;
            return 0;
        }
        if (msg != kSocketMsg && msg != kLookupMsg) return DefWindowProc(h, msg, wParam, lParam);
        Note n{msg, wParam, LOWORD(lParam), HIWORD(lParam)};
        t->notes.push_back(n);
        if (t->onNote) t->onNote(n);
        return 0;
    }

    bool WaitFor(const std::function<bool()>& done, int ms = 5000) { return platform::PumpMessagesUntil(done, ms); }

    // Lets the reactor look at every ready descriptor, then delivers all
    // that was posted before a marker: afterwards nothing due is pending.
    void Settle() {
        for (int i = 0; i < 3; ++i) platform::ReactorRunOnce(0);
        int want = markers + 1;
        PostMessage(hwnd, kMarkerMsg, 0, 0);
        ASSERT_TRUE(WaitFor([&] { return markers >= want; }));
    }

    int Count(SOCKET s, int event) const {
        int n = 0;
        for (const Note& note : notes)
            if (note.msg == kSocketMsg && note.wParam == s && note.low == event) ++n;
        return n;
    }
    std::vector<int> EventsOf(SOCKET s) const {
        std::vector<int> v;
        for (const Note& note : notes)
            if (note.msg == kSocketMsg && note.wParam == s) v.push_back(note.low);
        return v;
    }
    const Note* Find(SOCKET s, int event) const {
        for (const Note& note : notes)
            if (note.msg == kSocketMsg && note.wParam == s && note.low == event) return &note;
        return nullptr;
    }
    bool WaitEvent(SOCKET s, int event, int ms = 5000) {
        return WaitFor([&] { return Find(s, event) != nullptr; }, ms);
    }

    static sockaddr_in Loopback(u_short port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    // A listening socket on a free loopback port.
    SOCKET Listener(u_short* port, long events = 0) {
        SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_NE(l, INVALID_SOCKET);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        int len = sizeof a;
        EXPECT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&a), &len), 0);
        *port = ntohs(a.sin_port);
        if (events) {
            EXPECT_EQ(WSAAsyncSelect(l, hwnd, kSocketMsg, events), 0);
        }
        EXPECT_EQ(listen(l, 5), 0);
        return l;
    }

    // A non-blocking client that connects to port with the given selection.
    SOCKET Connecting(u_short port, long events) {
        SOCKET c = socket(AF_INET, SOCK_STREAM, 0);
        EXPECT_NE(c, INVALID_SOCKET);
        EXPECT_EQ(WSAAsyncSelect(c, hwnd, kSocketMsg, events), 0);
        sockaddr_in a = Loopback(port);
        EXPECT_EQ(connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        return c;
    }

    // A connected pair: client (selection `events`) and the accepted server
    // side (selection `serverEvents`); the notifications so far are cleared.
    void Pair(SOCKET* client, SOCKET* server, long events, long serverEvents) {
        u_short port;
        SOCKET l = Listener(&port, FD_ACCEPT);
        *client = Connecting(port, events | FD_CONNECT);
        ASSERT_TRUE(WaitEvent(*client, FD_CONNECT));
        ASSERT_TRUE(WaitEvent(l, FD_ACCEPT));
        *server = accept(l, nullptr, nullptr);
        ASSERT_NE(*server, INVALID_SOCKET);
        ASSERT_EQ(WSAAsyncSelect(*server, hwnd, kSocketMsg, serverEvents), 0);
        closesocket(l);
        Settle();
        notes.clear();
    }

    HWND hwnd = nullptr;
    std::vector<Note> notes;
    std::function<void(const Note&)> onNote;
    int markers = 0;
};

}  // namespace wstest
