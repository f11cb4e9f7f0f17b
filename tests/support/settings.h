// The environment of a test: a variable set for a scope, and a settings
// folder of the test's own (HOME, XDG_CONFIG_HOME and XDG_DATA_HOME lead
// into a fresh folder for as long as the object lives and come back as they
// were afterwards), so that nothing a test writes reaches the user's
// settings or the next test.
#pragma once
#include <memory>
#include <string>
#include <vector>

// One environment variable set for as long as the object lives, then put
// back as it was (or unset when it was unset).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name, m_old;
    bool m_wasSet = false;
};

class PrivateSettings {
public:
    explicit PrivateSettings(const char* prefix = "settings");
    ~PrivateSettings();  // restores the environment, removes the folder
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

    const std::string& Root() const { return m_root; }           // HOME
    std::string ConfigDir() const { return m_root + "/config"; }  // XDG_CONFIG_HOME, not made
    std::string DataDir() const { return m_root + "/data"; }      // XDG_DATA_HOME, not made
    // A session-bus address inside the folder where no bus listens: no
    // credential store answers, and the user's own is never reached.
    std::string NoBusAddress() const { return "unix:path=" + m_root + "/no-bus"; }

private:
    std::string m_root;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};
