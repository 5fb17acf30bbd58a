// The command line's rules: one table of options, each value checked where it is read.
#include "shell/CommandLine.h"

#include <cstdlib>

#include "engine/base/QuotedText.h"
#include "news/Browser.h"
#include "news/NewsAddresses.h"

namespace {

// Turns the arguments into one COMMAND_LINE and builds the usage and version texts.
// ParseCommandLine walks the arguments once, splits off a value given after '=', and passes
// numbers, sizes and addresses to their checks; the first problem ends the walk through refuse.
// Help, version and the monitor list are just noted during the walk and turned into an action
// after it, so a bad argument later on the line still wins over them. Nothing is printed or
// started here: the caller acts on the result.
const char PROGRAM[] = "velorin-lighting";

// A decimal number in [low, high] with nothing else around it; false for anything else
// (signs, spaces, digits beyond the bound).
bool readNumber(const std::string& text, int low, int high, int* value) {
    // Nine digits at most keep the value within a 32-bit long, since 999999999 is below
    // 2147483647, so strtol cannot overflow. Leading zeros count as digits: "007" reads as 7.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long number = std::strtol(text.c_str(), nullptr, 10);
    // The caller's value is left untouched on failure.
    if (number < low || number > high) {
        return false;
    }
    *value = static_cast<int>(number);
    return true;
}

// "WxH" with both sides within the windowed bounds.
bool readSize(const std::string& text, int* width, int* height) {
    // Splits at the first 'x': "1280x800" gives 1280 and 800, while "200x300x400" fails because
    // its second half still holds an 'x'. The width may already be written when the height fails,
    // so the outputs count only when this returns true.
    const std::size_t x = text.find('x');
    return x != std::string::npos &&
           readNumber(text.substr(0, x), WINDOWED_MIN_SIDE, WINDOWED_MAX_SIDE, width) &&
           readNumber(text.substr(x + 1), WINDOWED_MIN_SIDE, WINDOWED_MAX_SIDE, height);
}

// Tests the shape alone, not the bounds, to decide whether the argument after --windowed belongs
// to it. "10x10" passes here and is then refused by readSize with a message about the size;
// "fullscreen" does not, and is read as an argument of its own.
bool looksLikeSize(const std::string& text) {
    const std::size_t x = text.find('x');
    return x != std::string::npos && x > 0 && x + 1 < text.size() &&
           text.find_first_not_of("0123456789x") == std::string::npos;
}

// The argument as it may be quoted in a message: at most 200 characters.
std::string shown(const std::string& text) {
    return cc::QuotedText(text, 200);
}

// Starts from a fresh COMMAND_LINE, so the options read before the problem are not carried into
// the result.
COMMAND_LINE refuse(const std::string& problem) {
    COMMAND_LINE refused;
    refused.action = COMMAND_LINE::Action::Refuse;
    refused.problem = problem;
    return refused;
}

}  // namespace

COMMAND_LINE ParseCommandLine(const std::vector<std::string>& arguments) {
    COMMAND_LINE line;
    bool seenMonitor = false, seenWindowed = false, seenNewsUrl = false, seenTable = false;
    bool help = false, version = false, listMonitors = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool hasValue = false;
        if (name.compare(0, 2, "--") == 0 && name.find('=') != std::string::npos) {
            value = name.substr(name.find('=') + 1);
            name = name.substr(0, name.find('='));
            hasValue = true;
        }
        // The value of an option that needs one: after '=' or the next argument.
        auto takeValue = [&](std::string* out) {
            if (hasValue) {
                *out = value;
                return true;
            }
            // Advancing i here makes the outer loop skip the value. The next argument is taken
            // whatever it looks like: in "--table --help" the folder is "--help".
            if (i + 1 < arguments.size()) {
                *out = arguments[++i];
                return true;
            }
            return false;
        };
        // Returns true on the first sighting and marks the option as seen; each flag covers both
        // ways of writing the option.
        auto once = [&](bool* seen) {
            const bool first = !*seen;
            *seen = true;
            return first;
        };

        if (name == "-h" || name == "--help") {
            if (hasValue) {
                return refuse("option '" + name + "' takes no value");
            }
            help = true;
        } else if (name == "-V" || name == "--version") {
            if (hasValue) {
                return refuse("option '" + name + "' takes no value");
            }
            version = true;
        } else if (name == "--monitor") {
            if (!once(&seenMonitor)) {
                return refuse("option '--monitor' is given twice");
            }
            std::string number;
            if (!takeValue(&number)) {
                return refuse("option '--monitor' needs a value: a monitor number or 'list'");
            }
            // "list" shares the seen flag with a number, so "--monitor 1 --monitor list" is
            // refused as given twice.
            if (number == "list") {
                listMonitors = true;
            } else if (!readNumber(number, 0, MONITOR_NUMBER_MAX, &line.monitor)) {
                return refuse("option '--monitor': '" + shown(number) +
                              "' is not a monitor number (0 to " +
                              std::to_string(MONITOR_NUMBER_MAX) + ") nor 'list'");
            }
        } else if (name == "--windowed") {
            if (!once(&seenWindowed)) {
                return refuse("option '--windowed' is given twice");
            }
            line.windowed = true;
            // The size is optional: the next argument is taken only when it looks like one.
            std::string size;
            // A value after '=' is always checked as a size, so "--windowed=" is refused, whereas
            // a bare "--windowed" keeps the default size.
            if (hasValue) {
                size = value;
            } else if (i + 1 < arguments.size() && looksLikeSize(arguments[i + 1])) {
                size = arguments[++i];
            } else {
                continue;
            }
            if (!readSize(size, &line.windowWidth, &line.windowHeight)) {
                return refuse("option '--windowed': '" + shown(size) +
                              "' is not a size WIDTHxHEIGHT with sides from " +
                              std::to_string(WINDOWED_MIN_SIDE) + " to " +
                              std::to_string(WINDOWED_MAX_SIDE));
            }
        } else if (name == "--news-url") {
            if (!once(&seenNewsUrl)) {
                return refuse("option '--news-url' is given twice");
            }
            if (!takeValue(&line.newsUrl)) {
                return refuse("option '--news-url' needs a value: the banner's http:// address");
            }
            const std::string problem = BrowserAddressProblem(line.newsUrl);
            if (!problem.empty()) {
                return refuse("option '--news-url': '" + shown(line.newsUrl) +
                              "' is not a usable address: " + problem);
            }
        } else if (name == "--table") {
            if (!once(&seenTable)) {
                return refuse("option '--table' is given twice");
            }
            // The empty test catches "--table=", since an empty folder name means the demo to the
            // rest of the program.
            if (!takeValue(&line.tableFolder) || line.tableFolder.empty()) {
                return refuse("option '--table' needs a value: the folder of the table");
            }
        } else if (!name.empty() && name[0] == '-') {
            // A value after '=' was already cut off, so the message quotes just the name. A lone
            // "-" lands here too, while an empty argument falls to the branch below.
            return refuse("unknown option '" + shown(name) + "'");
        } else {
            return refuse("unexpected argument '" + shown(name) + "'");
        }
    }
    // Help wins over version, and version over the monitor list, whatever their order on the line.
    // With none of them the action stays Run.
    if (help) {
        line.action = COMMAND_LINE::Action::Help;
    } else if (version) {
        line.action = COMMAND_LINE::Action::Version;
    } else if (listMonitors) {
        line.action = COMMAND_LINE::Action::ListMonitors;
    }
    return line;
}

std::string CommandLineUsage() {
    // The std::string comes first because two character arrays cannot be added with +. The default
    // size in the text is written by hand and has to follow windowWidth and windowHeight in
    // COMMAND_LINE.
    return std::string("Usage: ") + PROGRAM +
           " [OPTION]...\n"
           "Shows the lit table in one window that covers the primary monitor.\n"
           "\n"
           "  -h, --help            show this help and exit\n"
           "  -V, --version         show the version and the built-in web addresses and exit\n"
           "      --monitor N       cover monitor N (0 is the first) instead of the primary one\n"
           "      --monitor list    list the monitors with their geometry and exit\n"
           "      --windowed [WxH]  a normal window of that size (default 1280x800)\n"
           "      --news-url URL    download the news banner from URL (http:// or https://)\n"
           "      --table DIR       show the light maps of the table in folder DIR\n"
           "\n"
           "Escape ends the program. Exit status: 0 after a normal end, 1 when the window cannot\n"
           "be opened, 2 for a bad command line.\n";
}

// The address macros must be string literals, because they are joined to the text around them by
// adjacency. These are the build's addresses, so --news-url does not change what is shown.
std::string CommandLineVersion() {
    return std::string(PROGRAM) + " " + VELORIN_VERSION +
           "\n"
           "news banner:   " NEWS_IMAGE_URL
           "\n"
           "news page:     " NEWS_LINK_URL
           "\n"
           "home page:     " HOME_PAGE_URL
           "\n"
           "Facebook page: " FACEBOOK_PAGE_URL
           "\n"
           "Twitter page:  " TWITTER_PAGE_URL "\n";
}
