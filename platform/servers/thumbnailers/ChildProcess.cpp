// The child's whole life in one function: posix_spawn (safe in a threaded host), a wait on a
// process descriptor with a deadline, SIGKILL to the group, and the reap. The group is killed
// while its leader is still an unreaped zombie, so its number cannot have been given to another
// group in the meantime; grandchildren that the program left running die with it.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/descriptor.h"

extern char** environ;

namespace peekora::thumbnailers {
namespace {

using Clock = std::chrono::steady_clock;

// Signals the host may have ignored or caught that the program should meet with their defaults.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

class SpawnSetup {
public:
    SpawnSetup() {
        ready_ = posix_spawn_file_actions_init(&actions_) == 0;
        if (ready_ && posix_spawnattr_init(&attributes_) != 0) {
            posix_spawn_file_actions_destroy(&actions_);
            ready_ = false;
        }
    }
    ~SpawnSetup() {
        if (!ready_) return;
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Standard streams on /dev/null, no other descriptor of the host, the work folder as the
    // current folder, a new process group, no blocked signals.
    bool Prepare(const std::string& workFolder) {
        if (!ready_) return false;
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : kDefaultSignals) sigaddset(&defaults, signal);
        return posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
               posix_spawn_file_actions_addchdir_np(&actions_, workFolder.c_str()) == 0 &&
               posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
               posix_spawnattr_setpgroup(&attributes_, 0) == 0 &&
               posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0;
    }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    bool ready_ = false;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// A started program: its group is killed and the program reaped when this goes, unless that
// happened already.
class ChildGroup {
public:
    explicit ChildGroup(pid_t pid) : pid_(pid) {}
    ~ChildGroup() { KillAndReap(); }
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    pid_t Pid() const { return pid_; }
    // Kills the group (the leader may be a zombie still) and reaps the leader: its wait status,
    // or -1 when it could not be had.
    int KillAndReap() {
        if (pid_ <= 0) return -1;
        kill(-pid_, SIGKILL);
        int status = 0;
        pid_t reaped = 0;
        do {
            reaped = waitpid(pid_, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        pid_ = -1;
        return reaped > 0 ? status : -1;
    }

private:
    pid_t pid_;
};

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Whether the program has ended (it stays an unreaped zombie). A host that ignores SIGCHLD has its
// children reaped by the kernel: there the program is gone when it can no longer be waited for.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

// Waits until the program ends or the deadline passes; true when it ended. A process descriptor
// wakes the wait the moment the program ends; where the kernel offers none, the state is polled.
bool WaitForEnd(pid_t pid, Clock::time_point deadline) {
    const peekora::Descriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    int pause = 1;
    while (true) {
        if (HasEnded(pid)) return true;
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return false;
        if (process.Get() >= 0) {
            pollfd ready{process.Get(), POLLIN, 0};
            poll(&ready, 1, left);
            continue;
        }
        const int nap = std::min(pause, left);
        const timespec interval{nap / 1000, (nap % 1000) * 1'000'000L};
        nanosleep(&interval, nullptr);
        pause = std::min(pause * 2, 20);
    }
}

}  // namespace

RunOutcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workFolder, std::chrono::milliseconds timeLimit) {
    if (arguments.empty()) return RunOutcome::NotStarted;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    SpawnSetup setup;
    if (!setup.Prepare(workFolder)) return RunOutcome::NotStarted;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ) != 0) {
        return RunOutcome::NotStarted;
    }
    ChildGroup child(pid);
    const bool ended = WaitForEnd(pid, deadline);
    const int status = child.KillAndReap();
    if (!ended) return RunOutcome::TimedOut;
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunOutcome::Succeeded : RunOutcome::Failed;
}

}  // namespace peekora::thumbnailers
