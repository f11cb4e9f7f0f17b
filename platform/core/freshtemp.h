// The descriptor of the temporary file GetTempFileName has just created,
// kept for the open of that file that nearly always follows: creating a
// file, closing it and opening it again by name cost a walk of many small
// files a good part of its time. Internal to the layer's core.
#pragma once

namespace platform {

// Keeps fd (write-only, at offset 0) as the file just created at path,
// closing the one kept before.
void KeepFreshTempFile(const char* path, int fd);
// The kept descriptor when path names the file kept, for a plain write
// open (the file is empty and nothing has touched it since), else -1.
// Either way nothing is kept afterwards. Every call of the layer that
// opens, creates or deletes a file ends the keeping, so that nothing can
// have changed what the name means by the time the descriptor is used.
int TakeFreshTempFile(const char* path);
void ForgetFreshTempFile();

}  // namespace platform
