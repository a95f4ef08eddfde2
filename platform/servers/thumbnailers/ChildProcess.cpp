// The program runs below a small keeper process, forked from the host, that makes itself a child
// subreaper: whatever the program starts, even in a session or group of its own, re-parents to
// the keeper when its parent ends, so the keeper can find it and end it. The host itself never
// becomes a subreaper, so the fate of its other children stays as it was.
//
// The keeper is forked with _Fork (no fork handlers run) from a host that may have many threads,
// so between the fork and its exit it makes only system calls: everything it needs (the argument
// vector, the paths, the deadline) is prepared before the fork. The keeper holds the time limit
// itself; the host waits for the keeper with some grace beyond it and kills it when even that
// passes. The keeper's exit status carries the outcome.
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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

// The keeper's exit statuses.
enum KeeperStatus : int {
    kProgramSucceeded = 0,
    kProgramFailed = 1,
    kProgramTimedOut = 2,
    kProgramNotStarted = 3,
};

// How long the host waits beyond the time limit for the keeper to stop the program and sweep up.
constexpr std::chrono::milliseconds kKeeperGrace{5'000};
// How long the keeper's final sweep keeps trying to reap what it killed; a process stuck in the
// kernel beyond that is left to init, killed already.
constexpr long long kSweepLimitMs = 2'000;

// Signals the host may have ignored that the program should meet with their defaults (handlers
// the host installed are reset anyway).
constexpr int kDefaultSignals[] = {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

// Kills the group the child `pid` leads and reaps the child: its wait status, or -1 when it could
// not be had. The child must not have been reaped yet, so that its number, and with it the group's,
// cannot belong to anyone else.
int KillGroupAndReap(pid_t pid) {
    kill(-pid, SIGKILL);
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == pid ? status : -1;
}

// --- the keeper: system calls only -------------------------------------------------------------

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void NapMs(long long ms) {
    const timespec interval{static_cast<time_t>(ms / 1000), static_cast<long>((ms % 1000) * 1'000'000)};
    nanosleep(&interval, nullptr);
}

// Handlers of the host are dropped and the listed ignored signals restored; nothing is blocked.
void ResetSignals() {
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0) continue;
        const bool caught = (current.sa_flags & SA_SIGINFO) != 0 ||
                            (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
        if (!caught) continue;
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(signal, &standard, nullptr);
    }
    for (const int signal : kDefaultSignals) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Standard streams on /dev/null, no other descriptor of the host, the work folder as the current
// folder.
bool PrepareKeeper(const char* workFolder) {
    const int input = open("/dev/null", O_RDONLY);
    const int output = open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0) return false;
    if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) return false;
    if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
        for (int fd = 3; fd < 65536; ++fd) close(fd);
    }
    return chdir(workFolder) == 0;
}

// Whether the program has ended (it stays an unreaped zombie), waiting until `deadlineMs` at most.
bool KeeperWaitsForProgram(pid_t program, long long deadlineMs) {
    const int process = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
    long long pause = 1;
    bool ended = false;
    while (true) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == program) {
            ended = true;
            break;
        }
        const long long left = deadlineMs - MonotonicMs();
        if (left <= 0) break;
        if (process >= 0) {
            pollfd ready{process, POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::min(left, 60'000LL)));
            continue;
        }
        NapMs(std::min(pause, left));
        pause = std::min(pause * 2, 20LL);
    }
    if (process >= 0) close(process);
    return ended;
}

// Kills every child the keeper has (the program's descendants re-parent to it as their parents
// die), reaps them, and repeats until none is left: a killed process cannot start another, and the
// children of a killed one come to the keeper in turn. The keeper has one thread, so its thread's
// list of children is the process's.
void SweepDescendants() {
    const long long giveUp = MonotonicMs() + kSweepLimitMs;
    while (true) {
        const int list = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
        if (list >= 0) {
            char text[4096];
            long long pid = 0;
            for (ssize_t got; (got = read(list, text, sizeof text)) > 0;) {
                for (ssize_t i = 0; i < got; ++i) {
                    if (text[i] >= '0' && text[i] <= '9') {
                        pid = pid * 10 + (text[i] - '0');
                    } else {
                        // An unreaped child keeps its number, so the number names the child still.
                        if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
                        pid = 0;
                    }
                }
            }
            if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
            close(list);
        }
        pid_t reaped = 0;
        while ((reaped = waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        if (reaped < 0 && errno == ECHILD) return;
        if (MonotonicMs() >= giveUp) return;
        NapMs(1);
    }
}

// The keeper's life: subreaper, its own group, the program started in a group of its own and
// waited for, then the program's group killed, the program reaped and the rest swept up.
[[noreturn]] void RunKeeper(const char* program, char* const* argv, const char* workFolder, long long deadlineMs) {
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    setpgid(0, 0);
    ResetSignals();
    if (!PrepareKeeper(workFolder)) _exit(kProgramNotStarted);
    // The program reports a failed exec through this pipe; a successful one closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) _exit(kProgramNotStarted);
    const pid_t pid = _Fork();
    if (pid < 0) _exit(kProgramNotStarted);
    if (pid == 0) {
        close(report[0]);
        setpgid(0, 0);
        execve(program, argv, environ);
        const char failed = 1;
        (void)!write(report[1], &failed, 1);
        _exit(127);
    }
    close(report[1]);
    char failed = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &failed, 1);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    const bool ended = got == 1 || KeeperWaitsForProgram(pid, deadlineMs);
    const int status = KillGroupAndReap(pid);
    SweepDescendants();
    if (got == 1) _exit(kProgramNotStarted);
    if (!ended) _exit(kProgramTimedOut);
    _exit(status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kProgramSucceeded : kProgramFailed);
}

// --- the host ----------------------------------------------------------------------------------

// The started keeper: killed (with its group) and reaped when this goes, unless it was reaped.
class Keeper {
public:
    explicit Keeper(pid_t pid) : pid_(pid) {}
    ~Keeper() { KillAndReap(); }
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Kills the keeper's group (a keeper that ended is an unreaped zombie still, so the number is
    // its own) and reaps it: its wait status, or -1 when it could not be had.
    int KillAndReap() {
        if (pid_ <= 0) return -1;
        const int status = KillGroupAndReap(pid_);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// Whether the keeper has ended (it stays an unreaped zombie). A host that ignores SIGCHLD has its
// children reaped by the kernel: there the keeper is gone when it can no longer be waited for.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

// Waits until the keeper ends or the deadline passes; true when it ended. A process descriptor
// wakes the wait the moment it ends; where the kernel offers none, the state is polled.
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
    // steady_clock is CLOCK_MONOTONIC, which the keeper reads for the same deadline.
    const long long deadlineMs = MonotonicMs() + timeLimit.count();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = _Fork();
    if (pid < 0) return RunOutcome::NotStarted;
    if (pid == 0) RunKeeper(program.c_str(), argv.data(), workFolder.c_str(), deadlineMs);
    // Set from both sides, so that the group exists whichever runs first.
    setpgid(pid, pid);
    Keeper keeper(pid);
    const bool ended = WaitForEnd(pid, deadline + kKeeperGrace);
    const int status = keeper.KillAndReap();
    if (!ended) return RunOutcome::TimedOut;
    if (status < 0 || !WIFEXITED(status)) return RunOutcome::Failed;
    switch (WEXITSTATUS(status)) {
        case kProgramSucceeded:
            return RunOutcome::Succeeded;
        case kProgramTimedOut:
            return RunOutcome::TimedOut;
        case kProgramNotStarted:
            return RunOutcome::NotStarted;
        default:
            return RunOutcome::Failed;
    }
}

}  // namespace peekora::thumbnailers
