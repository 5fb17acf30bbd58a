// The program's command line: what each option asks for, checked before anything else happens.
// With no arguments nothing is read and the program is the demo as always.
#pragma once

#include <string>
#include <vector>

struct COMMAND_LINE {
    enum class Action {
        Run,           // start the program with the options below
        Help,          // print the usage on standard output, exit 0
        Version,       // print the version and the built-in addresses, exit 0
        ListMonitors,  // print the monitors with their geometry, exit 0
        Refuse,        // print `problem` and the usage on standard error, exit 2
    };
    Action action = Action::Run;
    // One line naming the option and what is wrong with it (Refuse only).
    std::string problem;

    // --monitor N: the monitor to cover; -1 for the primary one.
    int monitor = -1;
    // --windowed [WxH]: a normal decorated window of this size instead of the full monitor.
    bool windowed = false;
    int windowWidth = 1280;
    int windowHeight = 800;
    // --news-url URL: the banner address at run time; empty for the built-in one.
    std::string newsUrl;
    // --table DIR: a folder of light maps to view instead of the demo's; empty for the demo.
    std::string tableFolder;
};

// Reads the arguments after the program name. Every option may be given as `--name value` or
// `--name=value`; an option given twice, an unknown option, a missing or malformed value and any
// argument that is not an option are refused with one line naming it.
COMMAND_LINE ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text (ends with a newline).
std::string CommandLineUsage();
// "velorin-lighting <version>" and the addresses this build was configured with.
std::string CommandLineVersion();

// Bounds of --windowed sizes and of --monitor numbers.
constexpr int WINDOWED_MIN_SIDE = 160;
constexpr int WINDOWED_MAX_SIDE = 16384;
constexpr int MONITOR_NUMBER_MAX = 63;
