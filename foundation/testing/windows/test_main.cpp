// The entry point of every test program on Windows, in place of gtest_main: runs the tests, then
// lets the process end only once each of its threads has started.
//
// Why: Google Test on Windows starts a thread of its own the first time a thread uses one of its
// thread-local values (a SCOPED_TRACE is enough), to clean them up when that thread ends. A test
// of a few microseconds returns from main while that thread is still being set up. Windows does
// not mind, but Wine (8.0, 32-bit) now and then kills the whole process with SIGSEGV when it
// ends a thread that has not finished starting: a plain program that creates a thread and
// returns at once crashes this way a few times in a thousand runs on a loaded machine. Waiting,
// before returning, until every thread of the process has run its start-up (each new thread calls
// the TLS callback below once it runs Windows code) closes that window. A thread that never starts
// (one created suspended and left so) only delays the end by the wait's bound.
// <windows.h> comes before the headers that build on it.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdio>

#include <gtest/gtest.h>

namespace {

// Threads of this process that have started and not yet ended, the main thread included.
volatile LONG g_startedThreads = 1;

void NTAPI countThreads(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) {
        InterlockedIncrement(&g_startedThreads);
    } else if (reason == DLL_THREAD_DETACH) {
        InterlockedDecrement(&g_startedThreads);
    }
}

// The threads the system lists for this process: those starting and ending too.
LONG threadsOfThisProcess() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    LONG count = 0;
    const DWORD process = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == process) {
            ++count;
        }
    }
    CloseHandle(snapshot);
    return count;
}

// Waits (at most 10 s) until every listed thread has started, and none is half way out. (Fewer
// listed than counted means only that a thread was ended without its detach call.)
void waitUntilEveryThreadHasStarted() {
    const DWORD limitMs = 10000;
    const DWORD begin = GetTickCount();
    for (;;) {
        const LONG listed = threadsOfThisProcess();
        if (listed < 0 || listed <= InterlockedCompareExchange(&g_startedThreads, 0, 0)) {
            return;
        }
        if (GetTickCount() - begin >= limitMs) {
            std::fprintf(stderr, "test main: %ld threads listed, %ld started, after %lu ms\n",
                         listed, InterlockedCompareExchange(&g_startedThreads, 0, 0), limitMs);
            return;
        }
        Sleep(1);
    }
}

// Between the C runtime's markers (.CRT$XLA, .CRT$XLZ), so the loader calls it for every thread.
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK g_countThreadsCallback =
    countThreads;

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    waitUntilEveryThreadHasStarted();
    return result;
}
