// The launcher of the installed program: it runs the demo news server beside the program for the
// program's lifetime, on a port the system picks, and hands the banner's address on that port to
// the program with --news-url, so that the news panel shows its banner offline. Without a server
// the program runs all the same, with its built-in addresses.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// Where the installed files lie, relative to the launcher's own folder, written with '/'. The
// build sets them from the install rules that put the files there.
struct LAUNCH_FILES {
    std::string program;  // the program itself
    std::string server;   // the demo news server
    std::string site;     // the folder the server serves
};
LAUNCH_FILES InstalledFiles(const std::string& launcherFolder);

// The banner's path on the news server, fixed by the program's design.
constexpr const char BANNER_PATH[] = "/img_news_zarim.png";
// The only address the server listens on.
constexpr const char SERVER_ADDRESS[] = "127.0.0.1";
// How long the server may take to say it listens before the program runs without it.
constexpr int SERVER_START_LIMIT_MS = 10000;

// The server's arguments: the site on a port the system picks, on the loopback address.
std::vector<std::string> NewsServerArguments(const std::string& site);
// The port of the server's "listening on 127.0.0.1:PORT" line; 0 for any other line.
int ListeningPort(const std::string& line);
// The banner's address on the local server at `port`.
std::string LocalBannerAddress(int port);
// True when the arguments name a banner address of their own (--news-url URL or
// --news-url=URL), which the launcher then leaves to the program without a server.
bool NamesNewsAddress(const std::vector<std::string>& arguments);

// The whole run: the server started (when the arguments name no address of their own), the
// program run with its address and the launcher's arguments, the server stopped. Returns the
// program's exit status.
int RunLauncher(int argc, char** argv);

}  // namespace launcher
