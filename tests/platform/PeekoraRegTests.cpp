// The peekora-reg command-line tool against the runtime's registry.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "peekora_test/TempRoot.h"
#include "platform/registry.h"

namespace peekora_test {
namespace {

// status stays -1 if the pipe or fork fails, waiting fails, or the child ends by a signal;
// otherwise it is the exit code.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs peekora-reg with `arguments` (already quoted for the shell), capturing standard output.
// With `asOtherUser`, a superuser runs it as a user that owns nothing in the test's root, since
// file permissions do not stop the superuser.
// `tool` is the program to run (by default the build's own).
ToolRun RunTool(const std::string& arguments, bool asOtherUser = false, const std::string& tool = PEEKORA_REG_TOOL) {
    ToolRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    // Standard error is discarded; only standard output is captured.
    const std::string command = tool + " " + arguments + " 2>/dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
        // The child sends standard output into the pipe's write end and closes both original
        // descriptors.
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        // Only an effective superuser switches to group and user 65534, group first since it
        // cannot be changed after setuid; a failed switch exits with 100 so the tool never runs as
        // superuser here.
        if (asOtherUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails.
        _exit(127);
    }
    // Closing the parent's write end lets read see end of file once the child exits; otherwise the
    // loop would block.
    close(fds[1]);
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    // A failed fork leaves pid at -1, so nothing is waited for.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class PeekoraRegTest : public RootTest {};

TEST_F(PeekoraRegTest, AddedValuesAreReadByTheRuntime) {
    // 0x28 is 40, as read back below.
    ASSERT_EQ(RunTool("add 'HKLM\\Software\\Orvane\\Peekora' /v SeekPosition /t REG_DWORD /d 0x28").status, 0);
    // /reg:32 stores the key under Software\Wow6432Node, where it is opened below, and the UTF-8
    // argument is stored as the wide text compared there.
    ASSERT_EQ(RunTool("add 'HKLM\\Software\\Orvane\\Peekora' /v Label /d 'caf\xc3\xa9' /reg:32").status, 0);
    // /ve sets the key's default value, read back with a null value name.
    ASSERT_EQ(RunTool("add 'HKCR\\.mkv' /ve /d Peekora.Video /f").status, 0);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Orvane\\Peekora", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"SeekPosition", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 40u);
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\Orvane\\Peekora", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    wchar_t text[16] = {};
    // size is a byte count: 16 wide characters.
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key, L"Label", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, L"caf\u00e9");
    RegCloseKey(key);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L".mkv", 0, KEY_READ, &key), ERROR_SUCCESS);
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, L"Peekora.Video");
    RegCloseKey(key);
}

TEST_F(PeekoraRegTest, QueryPrintsWhatTheRuntimeWrote) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tool\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const BYTE bytes[] = {0x00, 0xAB, 0x10};
    ASSERT_EQ(RegSetValueExW(key, L"Blob", 0, REG_BINARY, bytes, sizeof bytes), ERROR_SUCCESS);
    const DWORD number = 255;
    ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    RegCloseKey(key);

    // /s includes subkeys; keys print with the full hive name, values indented and separated by
    // four spaces, binary as uppercase hex pairs and a DWORD as lowercase hex with 0x.
    const ToolRun run = RunTool("query 'HKCU\\Software\\Tool' /s");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("HKEY_CURRENT_USER\\Software\\Tool\\Sub\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("    Blob    REG_BINARY    00AB10\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("    Count    REG_DWORD    0xff\n"), std::string::npos) << run.output;

    // /v limits the output to the named value.
    const ToolRun one = RunTool("query 'HKCU\\Software\\Tool\\Sub' /v Count");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.output.find("Blob"), std::string::npos);
}

// A copy of the tool and the runtime library it loads beside it, in a folder of the test's root
// that every user may enter: the build folder may be one that only its owner can.
std::string ToolCopyForEveryone(const std::string& folder) {
    const std::string tool = PEEKORA_REG_TOOL;
    // The library is copied from the folder that holds the built tool.
    const std::string built = tool.substr(0, tool.rfind('/'));
    // A failed copy is reported, but the path is returned anyway.
    const std::string command = "mkdir -p '" + folder + "' && cp '" + tool + "' '" + built +
                                "/libpeekora_platform.so' '" + folder + "/' && chmod 0755 '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder + "/peekora-reg";
}

TEST_F(PeekoraRegTest, QueryReadsARegistryItCannotWrite) {
    ASSERT_EQ(RunTool("add 'HKLM\\Software\\Orvane\\Peekora' /v SeekPosition /t REG_DWORD /d 0x28").status, 0);
    const std::string tool = ToolCopyForEveryone(root_.Path() + "/tool");
    const std::string database = root_.Path() + "/registry.db";
    ASSERT_EQ(chmod(database.c_str(), 0444), 0);
    // With the database at 0444 and the root at 0555, the other user can read but not write.
    ASSERT_EQ(chmod(root_.Path().c_str(), 0555), 0);
    const ToolRun query = RunTool("query 'HKLM\\Software\\Orvane\\Peekora'", true, tool);
    const ToolRun add = RunTool("add 'HKLM\\Software\\Orvane\\Peekora' /v Other /t REG_DWORD /d 1 /f", true, tool);
    // Write access to the root comes back right after the two runs, before any check can end the
    // test.
    chmod(root_.Path().c_str(), 0700);
    EXPECT_EQ(query.status, 0);
    EXPECT_NE(query.output.find("    SeekPosition    REG_DWORD    0x28\n"), std::string::npos) << query.output;
    // The add cannot write and exits with 1, while the query above still prints the value.
    EXPECT_EQ(add.status, 1);
}

TEST_F(PeekoraRegTest, DeleteAndFailures) {
    ASSERT_EQ(RunTool("add 'HKLM\\Software\\Gone\\Deep' /v V /t REG_QWORD /d 5").status, 0);
    EXPECT_EQ(RunTool("delete 'HKLM\\Software\\Gone\\Deep' /v V /f").status, 0);
    // The value is already gone, so a second delete exits with 1.
    EXPECT_EQ(RunTool("delete 'HKLM\\Software\\Gone\\Deep' /v V /f").status, 1);
    // Deleting "Gone" with /f also removes its subkey Deep, so the key cannot be opened
    // afterwards.
    EXPECT_EQ(RunTool("delete 'HKLM\\Software\\Gone' /f").status, 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Gone", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    const char* failing[] = {
        "query 'HKLM\\Software\\Gone'",
        "query 'HKXX\\Software'",
        "add 'HKLM\\Software\\X' /v N /t REG_DWORD /d -1",
        "add 'HKLM\\Software\\X' /v N /t REG_BINARY /d 0G",
        "add 'HKLM\\Software\\X' /v N /t REG_WHAT /d 1",
        "add 'HKLM\\Software\\X' /v",
        "frobnicate 'HKLM\\Software'",
        "delete HKLM",
    };
    // Each exits 1: a deleted key, an unknown hive, a negative DWORD, a non-hex byte, an unknown
    // type, /v with no name, an unknown command, deleting a whole hive.
    for (const char* arguments : failing) EXPECT_EQ(RunTool(arguments).status, 1) << arguments;
}

TEST_F(PeekoraRegTest, RefusedWritesAreSetAndLifted) {
    // refuse-writes makes adds under the key fail while queries still succeed, until allow-writes
    // lifts it.
    ASSERT_EQ(RunTool("refuse-writes 'HKLM\\Software\\Locked'").status, 0);
    EXPECT_EQ(RunTool("add 'HKLM\\Software\\Locked' /v V /t REG_DWORD /d 1 /f").status, 1);
    EXPECT_EQ(RunTool("query 'HKLM\\Software\\Locked'").status, 0);
    ASSERT_EQ(RunTool("allow-writes 'HKLM\\Software\\Locked'").status, 0);
    EXPECT_EQ(RunTool("add 'HKLM\\Software\\Locked' /v V /t REG_DWORD /d 1 /f").status, 0);
    // A whole hive cannot be marked.
    EXPECT_EQ(RunTool("refuse-writes HKLM").status, 1);
}

}  // namespace
}  // namespace peekora_test
