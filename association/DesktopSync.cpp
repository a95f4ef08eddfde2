// One runner thread at a time, started on demand and joined by whoever waits.
#include "DesktopSync.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "DesktopThumbnailers.h"

namespace peekora::conf {
namespace {

struct SyncState {
    std::mutex mutex;
    std::condition_variable idle;
    bool pending = false;
    bool running = false;
    DesktopPaths paths;  // of the latest request
    std::thread runner;
    // A program that ends without waiting still lets the run finish.
    ~SyncState() {
        if (runner.joinable()) runner.join();
    }
};

SyncState& State() {
    static SyncState state;
    return state;
}

void RunWhilePending() {
    SyncState& state = State();
    std::unique_lock lock(state.mutex);
    while (state.pending) {
        state.pending = false;
        const DesktopPaths paths = state.paths;
        lock.unlock();
        SyncDesktopThumbnailers(paths);
        lock.lock();
    }
    state.running = false;
    state.idle.notify_all();
}

}  // namespace

void RequestDesktopSync() {
    // The environment is read here, on the caller's thread; without an installed entry (a build
    // tree) there is nothing to write and no thread is started.
    DesktopPaths paths = DesktopPaths::Current();
    if (paths.installedEntry.empty()) return;
    SyncState& state = State();
    std::thread finished;
    {
        std::lock_guard lock(state.mutex);
        state.pending = true;
        state.paths = std::move(paths);
        if (state.running) return;
        state.running = true;
        finished = std::move(state.runner);  // the runner of an earlier burst, already done
        state.runner = std::thread(RunWhilePending);
    }
    if (finished.joinable()) finished.join();
}

void WaitForDesktopSync() {
    SyncState& state = State();
    std::thread runner;
    {
        std::unique_lock lock(state.mutex);
        state.idle.wait(lock, [&state] { return !state.running; });
        runner = std::move(state.runner);
    }
    if (runner.joinable()) runner.join();
}

}  // namespace peekora::conf
