// Keys of the user defaults the program keeps, shared by the scene and the program's start.
#pragma once

// True once the first-run notice has been shown.
constexpr char SEEN_INFO_KEY[] = "seen_info";
