// Unsent text is never lost: every way an editor closes asks "Save this
// message as a draft?" (or, at a session's end with no way to ask, saves),
// the answer is kept to, a full disk keeps the window, File > Open Draft
// opens what was saved, and the recovery copies written while the user
// types bring the text back after a session that did not end.
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include "draftids.h"
#include "drafts.h"
#include "editctl.h"
#include "editorfixture.h"
#include "penwickr.h"
#include "platform/ui.h"

namespace {

using namespace editortest;

const char kQuestion[] = "Save Draft?|Save this message as a draft?";

class Drafts : public Editor {
protected:
    fs::path DraftsDir() const { return m_dir / "drafts"; }

    // The drafts folder's files, by kind: "txt", "rec".
    std::vector<std::string> DraftFiles(const std::string& ext) const {
        std::vector<std::string> v;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(DraftsDir(), ec))
            if (e.path().extension() == "." + ext) v.push_back(e.path().string());
        std::sort(v.begin(), v.end());
        return v;
    }

    // An editor with typed text.
    HWND Written(const std::string& text) {
        HWND hwnd = NewEditor();
        EXPECT_NE(hwnd, nullptr);
        if (hwnd) Type(Edit(hwnd), text);
        return hwnd;
    }

    // Sets the fields as OK in the dialog would, without sending: the
    // server of these tests refuses, so a confirmed send fails and keeps
    // the window with what was confirmed.
    void Confirm(HWND hwnd, const std::string& to, const std::string& subject) {
        platform::SeamClear();
        ASSERT_TRUE(Send(hwnd, {to, "", subject, ""}));
        ASSERT_TRUE(Pump([] { return !AllBoxes().empty(); }));
        platform::SeamClear();
    }
};

// Every way of closing, each with one of the three answers in turn; an
// editor with nothing typed closes without a question whichever way.
TEST_F(Drafts, EveryWayOfClosingAsksAndKeepsToTheAnswer) {
    Port refused;
    refused.Close();
    StartWith(refused.Number());
    struct Way {
        const char* name;
        std::function<void(HWND)> close;
    };
    const Way ways[] = {
        {"File > Close", [&](HWND h) {
             SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(h), 0);
             Command(IDM_FILE_CLOSE);
         }},
        {"Ctrl+F4", [&](HWND h) {
             SendMessage(g_hClient, WM_MDIACTIVATE, HwndParam(h), 0);
             platform::UiPostKey(Edit(h), VK_F4, false, true);
             Pump([&] { return !IsWindow(h) || !platform::SeamShown().empty(); }, 3000);
         }},
        {"close box", [&](HWND h) { SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Window > Close All", [&](HWND) { Command(IDM_WINDOW_CLOSEALL); }},
        {"File > Exit", [&](HWND) { Command(IDM_FILE_EXIT); }},
        {"session end", [&](HWND) {
             if (SendMessage(g_hFrame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF))
                 SendMessage(g_hFrame, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
         }},
    };
    const int answers[] = {IDYES, IDNO, IDCANCEL};
    int iTurn = 0;
    for (const Way& way : ways) {
        for (int answer : answers) {
            if (!IsWindow(g_hFrame)) {
                Stop();
                StartWith(refused.Number());
            }
            const std::string text = std::string("typed before ") + way.name + " " + std::to_string(answer);
            HWND untouched = NewEditor();
            HWND hwnd = Written(text);
            ASSERT_TRUE(hwnd && untouched);
            Confirm(hwnd, "Ann <ann@example.org>", "Subject " + std::to_string(iTurn));
            const size_t nSaved = DraftFiles("txt").size();
            platform::SeamClear();
            platform::SeamPushAnswer({answer, ""});
            way.close(hwnd);
            EXPECT_EQ(AllBoxes(), std::vector<std::string>{kQuestion}) << way.name;
            EXPECT_EQ(LastIcon(), static_cast<unsigned long>(MB_ICONQUESTION));
            EXPECT_EQ(IsWindow(hwnd) != FALSE, answer == IDCANCEL) << way.name << " " << answer;
            std::vector<std::string> saved = DraftFiles("txt");
            EXPECT_EQ(saved.size(), nSaved + (answer == IDYES ? 1 : 0)) << way.name;
            if (answer == IDYES && !saved.empty()) {
                DRAFTFILE df, found;
                for (const std::string& p : saved)
                    if (ReadDraftFile(p.c_str(), &df) && df.strText == text) found = df;
                EXPECT_EQ(found.strText, text) << way.name;
                df = found;
                EXPECT_EQ(df.Field("To"), "Ann <ann@example.org>");
                EXPECT_EQ(df.Field("Subject"), "Subject " + std::to_string(iTurn));
            }
            if (answer == IDCANCEL) {
                EXPECT_EQ(Text(Edit(hwnd)), text);
                EXPECT_TRUE(DraftUnsaved(Edit(hwnd), Data(hwnd)->ds));
                platform::SeamPushAnswer({IDNO, ""});
                SendMessage(hwnd, WM_CLOSE, 0, 0);
                EXPECT_FALSE(IsWindow(hwnd));
            }
            EXPECT_TRUE(DraftFiles("rec").empty()) << way.name;
            if (IsWindow(untouched)) SendMessage(untouched, WM_CLOSE, 0, 0);
            EXPECT_FALSE(IsWindow(untouched));
            ++iTurn;
        }
    }
}

// At a session's end with no time to ask, every unsaved editor is saved
// as a draft without a word, and the program ends.
TEST_F(Drafts, ASessionEndWithNoWayToAskSaves) {
    StartWith(25);
    HWND a = Written("first text");
    HWND b = Written("second text");
    HWND plain = NewEditor();
    ASSERT_TRUE(a && b && plain);
    platform::SeamClear();
    const LPARAM lParam = ENDSESSION_LOGOFF | ENDSESSION_CRITICAL;
    ASSERT_TRUE(SendMessage(g_hFrame, WM_QUERYENDSESSION, 0, lParam));
    SendMessage(g_hFrame, WM_ENDSESSION, TRUE, lParam);
    EXPECT_TRUE(AllBoxes().empty()) << AllBoxes().front();
    EXPECT_FALSE(IsWindow(g_hFrame));
    std::vector<std::string> texts;
    for (const std::string& p : DraftFiles("txt")) {
        DRAFTFILE df;
        ASSERT_TRUE(ReadDraftFile(p.c_str(), &df));
        texts.push_back(df.strText);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first text", "second text"}));
}

// A draft that cannot be written (the disk is full) is said, and the
// window stays with its text; with room again it is saved.
TEST_F(Drafts, AFullDiskKeepsTheWindowAndTheText) {
    StartWith(25);
    HWND hwnd = Written("typed");
    ASSERT_NE(hwnd, nullptr);
    SetText(Edit(hwnd), std::string(50000, 'y'));
    SendMessage(Edit(hwnd), EM_SETMODIFY, TRUE, 0);
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16384;
    setrlimit(RLIMIT_FSIZE, &small);
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    Command(IDM_FILE_CLOSE);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_EQ(AllBoxes().size(), 2u);
    EXPECT_EQ(AllBoxes()[0], kQuestion);
    EXPECT_EQ(AllBoxes()[1], "Error|The draft could not be saved (is the disk full?).  The message stays open; nothing "
                             "of it was lost.");
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Text(Edit(hwnd)), std::string(50000, 'y'));
    EXPECT_TRUE(DraftFiles("txt").empty());
    EXPECT_EQ(std::count_if(fs::directory_iterator(DraftsDir()), fs::directory_iterator(),
                            [](const fs::directory_entry& e) { return e.path().extension() == ".tmp"; }),
              0);
    platform::SeamClear();
    platform::SeamPushAnswer({IDYES, ""});
    Command(IDM_FILE_CLOSE);
    EXPECT_FALSE(IsWindow(hwnd));
    ASSERT_EQ(DraftFiles("txt").size(), 1u);
    DRAFTFILE df;
    ASSERT_TRUE(ReadDraftFile(DraftFiles("txt")[0].c_str(), &df));
    EXPECT_EQ(df.strText, std::string(50000, 'y'));
}

// File > Open Draft lists the drafts newest first (date, To, subject) and
// opens one with its text and fields; a draft already open is brought
// forward; Delete removes one after asking; no drafts, no list.
TEST_F(Drafts, OpenDraftListsOpensAndDeletes) {
    StartWith(25);
    platform::SeamClear();
    Command(IDM_FILE_OPENDRAFT);
    EXPECT_EQ(AllBoxes(), std::vector<std::string>{"Open Draft|There are no drafts."});

    for (const char* text : {"older draft", "newer draft"}) {
        HWND hwnd = NewEditor();
        Type(Edit(hwnd), text);
        Data(hwnd)->fields.strTo = std::string("to-") + text + "@example.org";
        Data(hwnd)->fields.strSubject = std::string("S ") + text;
        Data(hwnd)->fields.strReferences = "<r1@x> <r2@x>";
        platform::SeamPushAnswer({IDYES, ""});
        SendMessage(hwnd, WM_CLOSE, 0, 0);
        ASSERT_FALSE(IsWindow(hwnd));
        Sleep(1100);  // dates a second apart
    }
    std::vector<std::string> lines;
    platform::SeamSetOnDialog([&](HWND hDlg) {
        HWND hwndList = GetDlgItem(hDlg, IDC_DRAFTLIST);
        int n = static_cast<int>(SendMessage(hwndList, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char sz[SUMMARYLINESIZE + 1] = {};
            SendMessage(hwndList, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sz));
            lines.push_back(sz);
        }
        SendMessage(hwndList, LB_SETCURSEL, 1, 0);
        SendMessage(hDlg, WM_COMMAND, IDOK, 0);
    });
    Command(IDM_FILE_OPENDRAFT);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("to-newer draft@exam"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("S newer draft"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("S older draft"), std::string::npos) << lines[1];
    HWND opened = GetMDIActiveChild(g_hClient);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Title(opened), "S older draft");
    EXPECT_EQ(Text(Edit(opened)), "older draft");
    EXPECT_EQ(Data(opened)->fields.strTo, "to-older draft@example.org");
    EXPECT_EQ(Data(opened)->fields.strReferences, "<r1@x> <r2@x>");
    EXPECT_FALSE(DraftUnsaved(Edit(opened), Data(opened)->ds));

    // Opened again: the same window comes forward.
    HWND other = NewEditor();
    ASSERT_NE(GetMDIActiveChild(g_hClient), opened);
    Command(IDM_FILE_OPENDRAFT);
    EXPECT_EQ(GetMDIActiveChild(g_hClient), opened);

    // Edited, then No: the draft stays as it was saved.
    Type(Edit(opened), " and more");
    platform::SeamPushAnswer({IDNO, ""});
    SendMessage(opened, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(opened));
    EXPECT_EQ(DraftFiles("txt").size(), 2u);

    platform::SeamSetOnDialog([&](HWND hDlg) {
        SendDlgItemMessage(hDlg, IDC_DRAFTLIST, LB_SETCURSEL, 0, 0);
        platform::SeamPushAnswer({IDYES, ""});
        SendMessage(hDlg, WM_COMMAND, IDC_DRAFTDELETE, 0);
        EXPECT_EQ(SendDlgItemMessage(hDlg, IDC_DRAFTLIST, LB_GETCOUNT, 0, 0), 1);
        SendMessage(hDlg, WM_COMMAND, IDCANCEL, 0);
    });
    Command(IDM_FILE_OPENDRAFT);
    platform::SeamSetOnDialog(nullptr);
    ASSERT_EQ(DraftFiles("txt").size(), 1u);
    DRAFTFILE df;
    ASSERT_TRUE(ReadDraftFile(DraftFiles("txt")[0].c_str(), &df));
    EXPECT_EQ(df.strText, "older draft");
    SendMessage(other, WM_CLOSE, 0, 0);
}

// While the user types, the unsaved text is copied every interval, and
// only when it changed; a session that ends without closing leaves the
// copies, and the next start opens them again and says how many.
TEST_F(Drafts, RecoveryCopiesBringTheTextBack) {
    StartWith(25);
    g_ushDraftCopySeconds = 1;
    HWND a = NewEditor();
    HWND b = NewEditor();
    HWND untouched = NewEditor();
    ASSERT_TRUE(a && b && untouched);
    Type(Edit(a), "first unsaved");
    Type(Edit(b), "second unsaved, caf\xe9");  // typed as the keys give it
    ASSERT_TRUE(Pump([&] { return DraftFiles("rec").size() == 2; }, 5000));
    std::vector<fs::file_time_type> times;
    for (const std::string& p : DraftFiles("rec")) times.push_back(fs::last_write_time(p));
    Pump([] { return false; }, 2500);  // two more intervals without a change
    for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(fs::last_write_time(DraftFiles("rec")[i]), times[i]);
    Type(Edit(a), " and more");
    ASSERT_TRUE(Pump([&] {
        DRAFTFILE df;
        for (const std::string& p : DraftFiles("rec"))
            if (ReadDraftFile(p.c_str(), &df) && df.strText == "first unsaved and more") return true;
        return false;
    }, 5000));

    // The session ends without a word to the editors (as when killed).
    Stop();
    platform::SeamClear();
    StartWith(25);
    EXPECT_EQ(OpenRecoveredMessages(), 2);
    ASSERT_EQ(AllBoxes().size(), 1u);
    EXPECT_EQ(AllBoxes()[0].rfind("Unsaved Messages|2 unsaved messages were found", 0), 0u) << AllBoxes()[0];
    std::vector<std::string> texts;
    for (HWND h = GetWindow(g_hClient, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (Data(h)) {
            texts.push_back(Text(Edit(h)));
            EXPECT_TRUE(DraftUnsaved(Edit(h), Data(h)->ds));
        }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"first unsaved and more", Eight("second unsaved, caf\xe9")}));
    // Recovered and dropped, a text's copy goes; kept, it becomes a draft.
    platform::SeamClear();
    platform::SeamPushAnswer({IDNO, ""});
    platform::SeamPushAnswer({IDYES, ""});
    Command(IDM_WINDOW_CLOSEALL);
    EXPECT_EQ(AllBoxes(), (std::vector<std::string>{kQuestion, kQuestion}));
    EXPECT_TRUE(DraftFiles("rec").empty());
    EXPECT_EQ(DraftFiles("txt").size(), 1u);
    platform::SeamClear();
    EXPECT_EQ(OpenRecoveredMessages(), 0);
    EXPECT_TRUE(AllBoxes().empty());
}

}  // namespace
