// PrivateSettings: the environment pointed into a temporary folder.
#include "settings.h"

#include <cstdlib>
#include <filesystem>

#include "files.h"

namespace {
const char kUnset[] = "\1";
const char* const kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
}  // namespace

PrivateSettings::PrivateSettings(const char* prefix) : m_root(MakeTempDir(prefix)) {
    for (const char* name : kNames) {
        const char* v = std::getenv(name);
        m_saved.emplace_back(name, v ? v : kUnset);
    }
    setenv("HOME", m_root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", ConfigDir().c_str(), 1);
    setenv("XDG_DATA_HOME", DataDir().c_str(), 1);
}

PrivateSettings::~PrivateSettings() {
    for (const auto& [name, value] : m_saved) {
        if (value == kUnset)
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
}
