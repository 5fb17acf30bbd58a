// A request from outside to end the program (SIGTERM or SIGINT on Linux; Ctrl+C, Ctrl+Break or
// the console closing on Windows), turned into an orderly end: no handler runs the program's code
// at an arbitrary moment. The application loop ends as when the window is closed, and a message
// box that is up when the request comes goes away (MessageBoxW then returns 0).
#pragma once

namespace cc {

// Catches the requests from now on. Called first in main, before any thread exists, so that
// every thread the program starts leaves them to this one watcher.
void CatchTerminationRequests();

// True once a request has come (always false when they are not caught).
bool TerminationRequested();

}  // namespace cc
