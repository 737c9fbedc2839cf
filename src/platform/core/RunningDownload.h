#pragma once
// Inside the platform layer only: the end of the process must not leave a download's
// worker running under the exit procedures.

namespace platform {

// Cancels the download that waits, if one does, and waits for its worker to end.
void EndRunningDownload();

}  // namespace platform
