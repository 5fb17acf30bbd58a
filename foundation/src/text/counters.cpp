// The check and note counters. Both wrap modulo 2^32.
#include "foundation/text/counters.h"

namespace {
uint32_t checkCount = 0;
uint32_t noteCount = 0;
}  // namespace

void Check(bool passed) {
    ++checkCount;
    CheckHook(passed);
}

void CheckPassed() {
    Check(true);
}

void CheckFailed() {
    Check(false);
}

void ChecksPassed(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        Check(true);
    }
}

uint32_t GetCheckCount() {
    return checkCount;
}

void Note() {
    NoteHook();
    ++noteCount;
}

uint32_t GetNoteCount() {
    return noteCount;
}

void CheckHook(bool) {}

void NoteHook() {}
