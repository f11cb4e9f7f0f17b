// Retrieval from the real POP3 server through a proxy that cuts the session
// after every byte the server sends (a close, a reset) and that loses the
// QUIT: with the remembered ids, the next retrieval brings what the broken
// one did not, and nothing twice. Both with the server's commands sent
// ahead (it lists PIPELINING) and, the proxy hiding that, one at a time;
// and with mail left on the server, where the server then keeps every
// message until its days are over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cpop3.h"
#include "cutproxy.h"
#include "protocols_env.h"
#include "realservers.h"
#include "servers.h"

namespace {

const int kServers = (harness::UseServers(), 0);  // as the rest of this program

class UidlCut : public RealServerTest {
protected:
    UidlCut() : RealServerTest("uidlcut") {}
    void SetUp() override {
        RealServerTest::SetUp();
        if (HasFatalFailure()) return;
        std::filesystem::create_directory(m_dir + "/messages");
        m_user = "cut" + std::to_string(getpid());
        ASSERT_TRUE(harness::Shared().AddMailbox(m_user, "pw"));
    }

    // One retrieval from port; the texts of the files it listed are added
    // to *texts. Exactly one notice is expected.
    CPOP3::RESULT Retrieve(unsigned short ushPort, std::vector<std::string>* texts, long lDay = 0) {
        Pop3Owner owner;
        CStringList files;
        {
            CPOP3WithCallback pop(&owner, 0);
            pop.SetSeenIdsFile((m_dir + "/uidl.txt").c_str());
            pop.SetLeaveOnServer(m_bLeave, 1, kStart + lDay * 86400L);
            pop.RetrieveMessages("127.0.0.1", ushPort, m_user.c_str(), "pw", (m_dir + "/messages").c_str(), &files);
            EXPECT_TRUE(PumpUntil([&] { return owner.iCalls > 0; }, 20000));
            PumpUntil([] { return false; }, 2);
            m_bLastPipelined = pop.HasCapability("PIPELINING");
        }
        EXPECT_EQ(owner.iCalls, 1);
        for (char* p = files.First(); p; p = files.Next()) texts->push_back(ReadFile(m_dir + "/messages/" + p));
        return owner.result;
    }

    std::vector<std::string> Deliver(const std::string& tag) {
        std::vector<std::string> sent;
        for (int i = 1; i <= 2; ++i) {
            sent.push_back("Subject: " + tag + "-" + std::to_string(i) + "\r\n\r\nx\r\n");
            EXPECT_TRUE(harness::Shared().Deliver(m_user, sent.back()));
        }
        return sent;
    }

    // A broken session through the proxy, then a whole one straight to the
    // server: every message arrives exactly once and the server is empty.
    void CutThenRetrieve(CutProxy& proxy, long iCut, CutProxy::MODE mode, const std::string& tag) {
        std::vector<std::string> sent = Deliver(tag), got;
        proxy.Arm(iCut, mode);
        Retrieve(proxy.Port(), &got);
        m_bPipelined = m_bLastPipelined;
        EXPECT_TRUE(PumpUntil([&] { return proxy.Over(); }));
        EXPECT_EQ(Retrieve(harness::Shared().Pop3Port(), &got), CPOP3::RESULT_SUCCESS);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, sent);
        if (m_bLeave) {
            // Kept on the server, then deleted there once their day is over,
            // not fetched again.
            EXPECT_EQ(harness::Shared().Mailbox(m_user).size(), sent.size());
            std::vector<std::string> again;
            EXPECT_EQ(Retrieve(harness::Shared().Pop3Port(), &again, 2), CPOP3::RESULT_SUCCESS);
            EXPECT_TRUE(again.empty());
        }
        EXPECT_TRUE(harness::Shared().Mailbox(m_user).empty());
        size_t iIds = 0;
        for (char c : ReadFile(m_dir + "/uidl.txt")) iIds += c == '\n';
        EXPECT_LE(iIds, 2u) << "the ids stay as few as the server's messages";
    }

    // Every cut point of a whole session through the proxy, closed and
    // reset, then the QUIT lost.
    void CutEverywhere(bool bPipelined, bool bResetToo = true) {
        CutProxy proxy(harness::Shared().Pop3Port());
        ASSERT_NE(proxy.Port(), 0);
        proxy.HidePipelining(!bPipelined);
        CutThenRetrieve(proxy, -1, CutProxy::CLOSE, "whole");
        ASSERT_EQ(m_bPipelined, bPipelined);
        const long iTotal = proxy.Forwarded();
        ASSERT_GT(iTotal, 100);
        for (CutProxy::MODE mode : {CutProxy::CLOSE, CutProxy::RESET}) {
            if (mode == CutProxy::RESET && !bResetToo) continue;
            for (long iCut = 0; iCut <= iTotal; ++iCut) {
                SCOPED_TRACE((mode == CutProxy::CLOSE ? "close after " : "reset after ") + std::to_string(iCut));
                CutThenRetrieve(proxy, iCut, mode, std::to_string(mode) + "-" + std::to_string(iCut));
                if (HasFailure()) return;
            }
        }
        SCOPED_TRACE("QUIT lost");
        CutThenRetrieve(proxy, -1, CutProxy::DROP_QUIT, "noquit");
    }

    static const long kStart = 20000L * 86400L;
    std::string m_user;
    bool m_bLeave = false;          // mail left on the server, for a day
    bool m_bLastPipelined = false;  // the last retrieval's server listed PIPELINING
    bool m_bPipelined = false;      // the last one through the proxy
};

TEST_F(UidlCut, PipelinedNothingLostOrTwiceWhereverTheSessionBreaks) { CutEverywhere(true); }

TEST_F(UidlCut, OneAtATimeNothingLostOrTwiceWhereverTheSessionBreaks) { CutEverywhere(false); }

TEST_F(UidlCut, LeftOnTheServerNothingLostOrTwiceWhereverTheSessionBreaks) {
    m_bLeave = true;
    CutEverywhere(true, false);
}

}  // namespace
