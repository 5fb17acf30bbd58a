// The launcher's run, the same on every system; the system calls are in the platform room.
#include "Launcher.h"

#include <memory>

#include "Platform.h"

namespace launcher {

namespace {

// Starts a local news server, reads its port from the first line it prints, and gives the program
// a banner address built from that port. Arguments that already name a news address skip the
// server altogether. A server that yields no usable port is stopped, and the program still runs,
// without the extra option. A server that did start is stopped once RunProgram has returned, and
// the program's status becomes the launcher's own.
const char LAUNCHER_NAME[] = "velorin-lighting-launcher";
const char NEWS_URL_OPTION[] = "--news-url";

}  // namespace

LAUNCH_FILES InstalledFiles(const std::string& launcherFolder) {
    return {PathInFolder(launcherFolder, VELORIN_LAUNCHER_PROGRAM),
            PathInFolder(launcherFolder, VELORIN_LAUNCHER_SERVER),
            PathInFolder(launcherFolder, VELORIN_LAUNCHER_SITE)};
}

// Port 0 leaves the choice of a free port open, which is why the real one has to be read back
// through ListeningPort.
std::vector<std::string> NewsServerArguments(const std::string& site) {
    return {"--root", site, "--port", "0", "--bind", SERVER_ADDRESS};
}

int ListeningPort(const std::string& line) {
    const std::string prefix = std::string("listening on ") + SERVER_ADDRESS + ":";
    if (line.compare(0, prefix.size(), prefix) != 0) {
        return 0;
    }
    const std::string digits = line.substr(prefix.size());
    // Five digits at most keep std::stoi from overflowing; the range test below then turns 70000
    // into 0. Refusing a leading zero also rules out port 0, so 0 can stand for "no port".
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') {
        return 0;
    }
    const int port = std::stoi(digits);
    return port <= 65535 ? port : 0;
}

std::string LocalBannerAddress(int port) {
    return std::string("http://") + SERVER_ADDRESS + ":" + std::to_string(port) + BANNER_PATH;
}

// Counts both spellings, the bare option and the one joined to its value by "="; a longer name
// such as "--news-urls" matches neither.
bool NamesNewsAddress(const std::vector<std::string>& arguments) {
    const std::string withValue = std::string(NEWS_URL_OPTION) + "=";
    for (const std::string& argument : arguments) {
        if (argument == NEWS_URL_OPTION || argument.compare(0, withValue.size(), withValue) == 0) {
            return true;
        }
    }
    return false;
}

int RunLauncher(int argc, char** argv) {
    // Comes first, so that a stop request during the server's start is seen by the StopRequested
    // calls below.
    CatchStopRequests();
    const std::string folder = ExecutableFolder();
    if (folder.empty()) {
        ReportProblem(std::string(LAUNCHER_NAME) + ": cannot tell where the launcher lies", true);
        return 127;
    }
    const LAUNCH_FILES files = InstalledFiles(folder);

    std::unique_ptr<NEWS_SERVER_PROCESS> server;
    std::vector<std::string> leading;
    if (!NamesNewsAddress(OwnArguments(argc, argv))) {
        std::string problem;
        server = StartNewsServer(files.server, NewsServerArguments(files.site), &problem);
        std::string line;
        if (server && server->ReadFirstLine(SERVER_START_LIMIT_MS, &line, &problem)) {
            const int port = ListeningPort(line);
            if (port > 0) {
                leading = {NEWS_URL_OPTION, LocalBannerAddress(port)};
            } else {
                problem = "it said '" + line + "' instead of where it listens";
            }
        }
        // Still empty after any failure: no process, no first line, or a line without a port.
        if (leading.empty()) {
            if (server) {
                server->Stop();
                server.reset();
            }
            // The program keeps trying its built-in address, as it does without the launcher.
            if (StopRequested() == 0) {
                // Kept for runs without a stop request, since after one the program is not started
                // and the message would be untrue.
                ReportProblem(std::string(LAUNCHER_NAME) + ": the news server " + files.server +
                                  " did not start (" + problem +
                                  "); starting the program without it",
                              false);
            }
        }
    }

    int status = 0;
    // The status follows the shell convention for signals: SIGTERM, 15, gives 143.
    if (const int signal = StopRequested()) {
        // Asked to stop before the program was started: it is not started at all.
        status = 128 + signal;
    } else {
        std::string problem;
        status = RunProgram(files.program, leading, argc, argv, &problem);
        if (!problem.empty()) {
            ReportProblem(
                std::string(LAUNCHER_NAME) + ": cannot start " + files.program + ": " + problem,
                true);
        }
    }
    // Reached from both branches, so a stop request does not leave the server running.
    if (server) {
        server->Stop();
    }
    return status;
}

}  // namespace launcher
