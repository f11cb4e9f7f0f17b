// The modes of the files and directories that the layer creates.
#pragma once
#include <sys/types.h>

namespace platform {

// A user's own files are theirs alone, as in a profile folder; the umask
// can only take more away.
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateDirMode = 0700;

}  // namespace platform
