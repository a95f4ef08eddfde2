// The fault guard: faults inside a guard end only the guarded work, with the log message; faults
// outside any guard reach the handler that was there before.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "FaultGuard.h"
#include "MediaTestSupport.h"
#include "peekora_test/DeliberateFault.h"

#if defined(__SANITIZE_ADDRESS__)
#define PEEKORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEEKORA_ADDRESS_SANITIZER 1
#endif
#endif

namespace peekora_test {
namespace {

class FaultGuardTest : public MediaTest {};

int* volatile nullTarget = nullptr;
volatile int zero = 0;

// The deliberate faults are kept out of line and out of UndefinedBehaviorSanitizer's checks, so
// that under the sanitizers too they reach the processor as faults for the guard to catch.
PEEKORA_DELIBERATE_FAULT void WriteThroughNull() {
    *nullTarget = 1;
}

PEEKORA_DELIBERATE_FAULT void DivideByZero() {
    volatile int quotient = 10 / zero;
    (void)quotient;
}

// Recursion the compiler cannot turn into a loop: each frame keeps a buffer alive. It ends only
// by overflowing the stack (the limit is never reached).
volatile int recursionLimit = 1 << 30;
int Recurse(int depth) {
    volatile char frame[1024];
    frame[depth % sizeof(frame)] = static_cast<char>(depth);
    if (depth >= recursionLimit) return frame[0];
    return Recurse(depth + 1) + frame[0];
}

TEST_F(FaultGuardTest, ProcessorFaultsFailTheGuardedCallWithItsMessage) {
    struct Case {
        const wchar_t* message;
        void (*fault)();
        const char* expectedLine;
    } cases[] = {
        {L"Access Violation exception while calling avformat_open_input.", [] { WriteThroughNull(); },
         "Peekora: Access Violation exception while calling avformat_open_input.\r\n"},
        {L"Access Violation exception while calling sws_scale.",
         [] {
             DivideByZero();
         },
         "Peekora: Access Violation exception while calling sws_scale.\r\n"},
        {L"Access Violation exception while calling av_read_frame.", [] { raise(SIGBUS); },
         "Peekora: Access Violation exception while calling av_read_frame.\r\n"},
        {L"Access Violation exception while calling avcodec_open2.", [] { __builtin_trap(); },
         "Peekora: Access Violation exception while calling avcodec_open2.\r\n"},
    };
    for (const Case& c : cases) {
        int result = 0;
        const bool completed = Guarded(c.message, [&] {
            result = 1;
            c.fault();
            result = 2;
        });
        EXPECT_FALSE(completed) << c.expectedLine;
        EXPECT_EQ(result, 1) << c.expectedLine;
        EXPECT_NE(root.DebugOutput().find(c.expectedLine), std::string::npos) << c.expectedLine;
    }
    // The process lives on, and a guard that sees no fault completes.
    int value = 0;
    EXPECT_TRUE(Guarded(L"unused", [&] { value = 42; }));
    EXPECT_EQ(value, 42);
}

TEST_F(FaultGuardTest, StackOverflowOnAnotherThreadIsCaught) {
    bool completed = true;
    std::thread worker(
        [&] { completed = Guarded(L"Access Violation exception while calling deep.", [] { Recurse(0); }); });
    worker.join();
    EXPECT_FALSE(completed);
    EXPECT_NE(root.DebugOutput().find("while calling deep."), std::string::npos);
}

TEST_F(FaultGuardTest, GuardsNestAndExceptionsAreCaught) {
    bool inner = true;
    const bool outer = Guarded(L"outer", [&] { inner = Guarded(L"inner fault", [] { WriteThroughNull(); }); });
    EXPECT_FALSE(inner);
    EXPECT_TRUE(outer);  // the inner guard took the fault
    EXPECT_FALSE(Guarded(L"exception escaped", [] { throw 5; }));
    EXPECT_NE(root.DebugOutput().find("exception escaped"), std::string::npos);
    EXPECT_EQ(root.DebugOutput().find("outer"), std::string::npos);
}

// A fresh process per death test, so that the handlers are installed inside the test itself.
class FaultGuardDeathTest : public FaultGuardTest {
protected:
    void SetUp() override {
        FaultGuardTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(FaultGuardDeathTest, FaultOutsideAGuardEndsTheProcessAsBefore) {
#ifdef PEEKORA_ADDRESS_SANITIZER
    GTEST_SKIP() << "AddressSanitizer takes the deliberate fault itself and exits instead of dying by SIGSEGV";
#endif
    EXPECT_EXIT(
        {
            Guarded(L"installs the handlers", [] {});
            WriteThroughNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST_F(FaultGuardDeathTest, FaultOutsideAGuardReachesThePreviousHandler) {
    EXPECT_EXIT(
        {
            struct sigaction previous {};
            previous.sa_handler = [](int) { _exit(42); };
            sigemptyset(&previous.sa_mask);
            sigaction(SIGSEGV, &previous, nullptr);
            Guarded(L"installs the handlers", [] {});
            WriteThroughNull();
        },
        ::testing::ExitedWithCode(42), "");
}

}  // namespace
}  // namespace peekora_test
