// The user's desktop thumbnailer entries brought in step with the registry off the caller's
// thread: the search of the saved thumbnails may take seconds in a large cache, and a window must
// keep answering meanwhile.
#pragma once

namespace peekora::conf {

// Starts a run of SyncDesktopThumbnailers (for this process's DesktopPaths) on a thread of its own
// and returns at once. A request made while a run is under way is served by one more run after
// it, which reads the registry as it is then.
void RequestDesktopSync();

// Returns once no run is under way or pending; every program that requests runs waits here
// before it ends.
void WaitForDesktopSync();

}  // namespace peekora::conf
