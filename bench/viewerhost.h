// The message viewer on its own, for the benchmarks that time it: the
// offscreen window system, a frame with an MDI client, the viewer's class,
// and a folder of the benchmark's own whose "messages" the viewer reads.
#pragma once
#include <filesystem>

#include "windows.h"

namespace bench {

class ViewerHost {
public:
    explicit ViewerHost(const char* prefix);  // in /tmp/<prefix>-XXXXXX
    ~ViewerHost();                            // removes the folder
    ViewerHost(const ViewerHost&) = delete;
    ViewerHost& operator=(const ViewerHost&) = delete;

    bool Ok() const;  // the folder and the windows were made
    const std::filesystem::path& Dir() const { return m_dir; }
    std::filesystem::path Messages() const { return m_dir / "messages"; }

    // A viewer on the stored message, opened as the mailbox window opens
    // one (the viewer parses it and shows its first part before this
    // returns); null when it did not open.
    HWND Open(const char* name);
    // Destroys the viewer and runs the loop, so that what it held is gone.
    void Close(HWND hwnd);

private:
    std::filesystem::path m_dir;
};

}  // namespace bench
