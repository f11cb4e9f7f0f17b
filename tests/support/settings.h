// A settings folder of the test's own: HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME lead into a fresh folder for as long as the object lives,
// and come back as they were afterwards, so that nothing a test writes
// reaches the user's settings or the next test.
#pragma once
#include <string>
#include <utility>
#include <vector>

class PrivateSettings {
public:
    explicit PrivateSettings(const char* prefix = "settings");
    ~PrivateSettings();  // restores the environment, removes the folder
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

    const std::string& Root() const { return m_root; }           // HOME
    std::string ConfigDir() const { return m_root + "/config"; }  // XDG_CONFIG_HOME, not made
    std::string DataDir() const { return m_root + "/data"; }      // XDG_DATA_HOME, not made

private:
    std::string m_root;
    std::vector<std::pair<std::string, std::string>> m_saved;  // name, value ("\1": was unset)
};
