// Keys of the user defaults the program keeps, shared by the scene and the program's start, and
// the one function that writes the first-run flag.
#pragma once

// True once the first-run notice has been shown.
constexpr char SEEN_INFO_KEY[] = "seen_info";

// Sets SEEN_INFO_KEY to true and flushes the store, only when it reads false (an absent key
// reads false); returns whether it did, that is whether this is the first run. The store is left
// untouched otherwise, and also for the rest of a run in which ForgetInfoSeen was called. No
// result of the store is tested.
bool MarkInfoSeen();

// The notice could not be shown at all (no display): sets SEEN_INFO_KEY back to false and
// flushes, and keeps MarkInfoSeen from setting it again in this run, so that the notice shows on
// the next start that can show it.
void ForgetInfoSeen();
