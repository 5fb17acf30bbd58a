// What the launcher needs of the operating system: where its own executable lies, a news server
// started with its output read, the program run to its end with the launcher's own arguments,
// the requests to stop the launcher, and a way to tell the user about a problem. One
// implementation per system (linux/, windows/), chosen by the build. Paths and arguments are
// UTF-8 text; relative paths are written with '/'.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace launcher {

// The folder of the launcher's own executable (links resolved); empty when the system cannot
// tell.
std::string ExecutableFolder();
// `relative` (written with '/') inside `folder`, with the system's separators.
std::string PathInFolder(const std::string& folder, const std::string& relative);

// The arguments after the launcher's name.
std::vector<std::string> OwnArguments(int argc, char** argv);

// A running news server. It ends when this object is stopped or destroyed, and when the launcher
// itself ends in any way (killed included), so it never outlives the launcher.
class NEWS_SERVER_PROCESS {
public:
    virtual ~NEWS_SERVER_PROCESS() = default;
    // The first line the server writes (without its line end), waiting at most `milliseconds`
    // for it. False with `problem` saying why when no whole line came: the server ended, closed
    // its output or said nothing in time.
    virtual bool ReadFirstLine(int milliseconds, std::string* line, std::string* problem) = 0;
    // Ends the server and waits until it has gone; a second call does nothing.
    virtual void Stop() = 0;
};

// For the implementations of ReadFirstLine: the first line of what the server has written so far,
// `text`, into `line` (without its '\n', nor a '\r' before it); false while `text` holds no
// whole line.
inline bool TakeFirstLine(const std::string& text, std::string* line) {
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) {
        return false;
    }
    *line = text.substr(0, end);
    if (!line->empty() && line->back() == '\r') {
        line->pop_back();
    }
    return true;
}

// Starts `server` with `arguments`, its standard output read through ReadFirstLine; null with
// `problem` saying why when it cannot be started.
std::unique_ptr<NEWS_SERVER_PROCESS> StartNewsServer(const std::string& server,
                                                     const std::vector<std::string>& arguments,
                                                     std::string* problem);

// From now on a request to stop the launcher (SIGTERM, SIGINT or SIGHUP on Linux) is handed to
// the program while it runs; one that comes before the program starts is kept for
// StopRequested. Windows has no such requests for a program without a console window.
void CatchStopRequests();
// The request to stop that came while no program ran: its signal number, or 0.
int StopRequested();

// Runs `program` with the `leading` arguments followed by the launcher's own, exactly as the
// launcher got them, waits for its end and returns its exit status: its exit code, or 128 plus
// the number of the signal that ended it. 127 with `problem` saying why when it cannot be
// started.
int RunProgram(const std::string& program, const std::vector<std::string>& leading, int argc,
               char** argv, std::string* problem);

// One line for the user: on standard error, and where a program started from a menu has none to
// show it (Windows), in a message box too when `serious`.
void ReportProblem(const std::string& text, bool serious);

}  // namespace launcher
