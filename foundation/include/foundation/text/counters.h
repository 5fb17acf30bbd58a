// The check and note counters: two process-wide event counts with hooks that a build can fill
// in (they do nothing here). Plain integers without locking: use them from one thread.
#pragma once

#include <cstdint>

void Check(bool passed);
void CheckPassed();
void CheckFailed();
// n checks that passed; nothing for n = 0.
void ChecksPassed(uint32_t n);
uint32_t GetCheckCount();

void Note();
uint32_t GetNoteCount();

// Called after each check is counted.
void CheckHook(bool passed);
// Called before each note is counted.
void NoteHook();
