// Keys of the user defaults the program keeps, shared by the scene and the program's start, and
// the one function that writes the first-run flag.
#pragma once

// True once the first-run notice has been shown.
constexpr char SEEN_INFO_KEY[] = "seen_info";

// Sets SEEN_INFO_KEY to true and flushes the store, only when it reads false (an absent key
// reads false); returns whether it did, that is whether this is the first run. The store is left
// untouched otherwise. No result of the store is tested.
bool MarkInfoSeen();
