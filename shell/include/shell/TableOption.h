// --table DIR: the table checked before anything else happens, so that a refused table uses up
// nothing (no notice, no window, nothing written).
#pragma once

#include <string>

// Checks the folder and the table (every problem listed on standard error) and, when all is
// sound, keeps it for the scene. Returns 0 to go on, or the exit status (2) of a refused table.
int PrepareTable(const std::string& folder, const char16_t* caption);

// The exit status of a run that ran `result`: 2 when the scene refused the table (a map that
// failed its decode, a driver that cannot mix it), else `result`.
int TableRunResult(int result);
