// PrivateSettings: the environment pointed into a temporary folder.
#include "settings.h"

#include <cstdlib>
#include <filesystem>

#include "files.h"

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* v = std::getenv(name)) {
        m_old = v;
        m_wasSet = true;
    }
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_wasSet)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

PrivateSettings::PrivateSettings(const char* prefix) : m_root(MakeTempDir(prefix)) {
    m_env.push_back(std::make_unique<ScopedEnv>("HOME", m_root));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", ConfigDir()));
    m_env.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", DataDir()));
}

PrivateSettings::~PrivateSettings() {
    m_env.clear();
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
}
