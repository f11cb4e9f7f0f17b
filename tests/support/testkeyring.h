// A private keyring for tests: a D-Bus session of its own with a Secret
// Service (gnome-keyring-daemon) in a temporary folder, started and stopped
// by the test program.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace testkeyring {

class TestKeyring {
public:
    TestKeyring() = default;
    TestKeyring(const TestKeyring&) = delete;
    TestKeyring& operator=(const TestKeyring&) = delete;
    ~TestKeyring() { Stop(); }

    // Makes the temporary folder, starts the bus and the keyring (unlocked),
    // waits (bounded) until the keyring's default collection answers, and
    // points this process at them: DBUS_SESSION_BUS_ADDRESS, HOME,
    // XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR all lead into the
    // folder. False with a reason when anything failed (then nothing runs).
    // Without the keyring, only the bus runs: a session with no store.
    bool Start(std::string* error = nullptr, bool bWithKeyring = true);
    // Stops both daemons (bounded), restores the environment and removes
    // the folder. Safe to call twice.
    void Stop();

    bool Running() const { return m_busPid > 0; }
    const std::string& Root() const { return m_root; }
    std::string Home() const { return m_root + "/home"; }
    std::string ConfigDir() const { return m_root + "/home/.config"; }
    std::string DataDir() const { return m_root + "/home/.local/share"; }
    const std::string& BusAddress() const { return m_busAddress; }

    // The secret stored under these attributes, read with secret-tool (an
    // independent client of the same keyring); false when there is none.
    bool Lookup(const std::vector<std::string>& attributes, std::string* secret) const;

private:
    bool Fail(std::string* error, const std::string& why);
    bool WaitUntilReady(int timeoutMs, std::string* why);

    std::string m_root;
    std::string m_busAddress;
    pid_t m_busPid = -1;
    pid_t m_keyringPid = -1;
    std::vector<std::pair<std::string, std::string>> m_savedEnv;  // name, value ("\1" when unset)
};

// Runs argv (searched in PATH) with the given standard input, collects its
// standard output, and kills it when it takes longer than timeoutMs.
// Returns its exit status, or -1 when it could not run or was killed.
int RunCapture(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               int timeoutMs = 10000);

// One keyring for the whole test program. Register it once in a test file:
//   static auto* const kKeyring =
//       ::testing::AddGlobalTestEnvironment(new testkeyring::KeyringEnvironment);
class KeyringEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
    static TestKeyring& Keyring();
};

}  // namespace testkeyring
