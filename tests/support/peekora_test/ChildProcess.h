// Test code run in a child process: one that starts without this process's registry connection,
// or one that must be held back by file permissions, which do not stop the superuser.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

namespace peekora_test {

// A user that owns nothing in a test's root.
inline constexpr uid_t kOtherUser = 65534;

// Runs `body` in a child process and answers its result (0 when it passed; -1 when the child did
// not end normally). With `asOtherUser`, a superuser's child first becomes kOtherUser, and answers
// 100 when it cannot.
inline int InChild(bool asOtherUser, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (asOtherUser && geteuid() == 0 && (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)) _exit(100);
        // exit (not _exit) closes the registry connection, as a process that ends normally does.
        std::exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace peekora_test
