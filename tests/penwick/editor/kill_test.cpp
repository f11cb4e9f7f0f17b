// Text typed into the mail program survives its end as a process: killed
// with SIGKILL 31 seconds after the typing (the recovery copy is written
// every 30 seconds), the next start finds the text and opens it again; the
// termination signals that the launcher's program handles close the
// editor with the question, answered Yes here, and the text is a draft.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "drafts.h"
#include "editorfixture.h"

extern char** environ;

namespace {

using namespace editortest;

class Killed : public Editor {
protected:
    // The typist in the store, its standard output to read.
    bool Spawn(const std::string& text, bool bAnswerYes) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::string exe = TYPIST;
        std::vector<char*> argv{exe.data(), const_cast<char*>(text.c_str())};
        std::string yes = "--answer-yes";
        if (bAnswerYes) argv.push_back(yes.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&m_pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        m_out = out[0];
        return rc == 0;
    }

    // Waits for "typed" (bounded).
    bool Typed() {
        std::string got;
        char buf[64];
        for (int i = 0; i < 600 && got.find("typed\n") == std::string::npos; ++i) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(m_out, &fds);
            timeval tv{0, 100000};
            if (select(m_out + 1, &fds, nullptr, nullptr, &tv) <= 0) continue;
            ssize_t n = read(m_out, buf, sizeof buf);
            if (n <= 0) return false;
            got.append(buf, static_cast<size_t>(n));
        }
        return got.find("typed\n") != std::string::npos;
    }

    // The typist's exit status, waiting at most timeoutMs; -1 if it runs on.
    int Wait(int timeoutMs) {
        for (int waited = 0; waited <= timeoutMs; waited += 50) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = 0;
                return status;
            }
            usleep(50000);
        }
        return -1;
    }

    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
        Editor::TearDown();
    }

    std::vector<std::string> Drafts(const std::string& ext) const {
        std::vector<std::string> v;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_dir / "drafts", ec))
            if (e.path().extension() == "." + ext) v.push_back(e.path().string());
        return v;
    }

    // The settings the typist reads: the environment's, as the fixture set it.
    void WriteProfile() {
        WriteFile(m_dir / "config" / "penwick.ini",
                  "[SMTP]\r\nServer=127.0.0.1\r\nPort=25\r\n[POP]\r\nServer=127.0.0.1\r\nPort=110\r\nMailbox=user\r\n"
                  "Password=pw\r\n[UserInfo]\r\nName=Test User\r\nAddress=user@localhost\r\n");
    }

    pid_t m_pid = 0;
    int m_out = -1;
};

TEST_F(Killed, AKillThirtyOneSecondsAfterTypingLosesNothing) {
    WriteProfile();
    const std::string text = "Typed before the power went, and not to be lost.";
    ASSERT_TRUE(Spawn(text, true));  // the start-up's notices answered
    ASSERT_TRUE(Typed());
    sleep(31);
    ASSERT_EQ(kill(m_pid, SIGKILL), 0);
    int status = Wait(10000);
    ASSERT_TRUE(WIFSIGNALED(status));

    ASSERT_EQ(Drafts("rec").size(), 1u);
    StartWith(25);
    EXPECT_EQ(OpenRecoveredMessages(), 1);
    EXPECT_EQ(AllBoxes().size(), 1u);
    EXPECT_EQ(AllBoxes()[0].rfind("Unsaved Messages|1 unsaved message was found", 0), 0u) << AllBoxes()[0];
    HWND hwnd = GetMDIActiveChild(g_hClient);
    ASSERT_TRUE(hwnd && Data(hwnd));
    EXPECT_EQ(Text(Edit(hwnd)), text);
    EXPECT_TRUE(DraftUnsaved(Edit(hwnd), Data(hwnd)->ds));
}

// SIGTERM (the session's end), SIGHUP (the terminal gone) and SIGINT
// (Ctrl+C) close the windows as their close buttons would: the editor
// asks, and Yes keeps the text as a draft; the program then ends.
TEST_F(Killed, TerminationSignalsAskAndTheAnswerKeepsTheText) {
    WriteProfile();
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        for (const std::string& p : Drafts("txt")) fs::remove(p);
        const std::string text = "Typed before signal " + std::to_string(sig);
        ASSERT_TRUE(Spawn(text, true));
        ASSERT_TRUE(Typed());
        ASSERT_EQ(kill(m_pid, sig), 0);
        int status = Wait(20000);
        ASSERT_NE(status, -1) << sig;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << sig << " " << status;
        close(m_out);
        m_out = -1;
        std::vector<std::string> saved = Drafts("txt");
        ASSERT_EQ(saved.size(), 1u) << sig;
        DRAFTFILE df;
        ASSERT_TRUE(ReadDraftFile(saved[0].c_str(), &df));
        EXPECT_EQ(df.strText, text);
        EXPECT_TRUE(Drafts("rec").empty());
    }
}

}  // namespace
