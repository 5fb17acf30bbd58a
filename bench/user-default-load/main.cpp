// The user-defaults store's load: hostile files (root attributes by the thousand, a file of
// megabytes) beside the program's own small file, each sample in a fresh process of its own (a
// fork that loads once and reports its time), medians of several samples taken alternately. The
// reference for what the bounds avoid: tinyxml2 alone parsing root attributes, whose check of
// each attribute against the earlier ones makes it quadratic. Prints; never fails on speed.
//   bench-user-default-load [samples]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "engine/platform/CCFileUtils.h"
#include "engine/platform/CCUserDefault.h"

namespace fs = std::filesystem;

namespace {

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

std::string StoreWithAttributes(int count) {
    std::string store = "<?xml version=\"1.0\"?>\n<userDefaultRoot";
    for (int i = 0; i < count; ++i) {
        store += " a" + std::to_string(i) + "=\"\"";
    }
    return store + ">\n    <seen_info>true</seen_info>\n</userDefaultRoot>\n";
}

struct Case {
    const char* name;
    std::string content;
};

// One load of `content` as the store, in a child process; its milliseconds, or -1.
double LoadInFreshProcess(const std::string& folder, const std::string& content) {
    fs::create_directories(folder + "/velorin-lighting");
    {
        std::ofstream out(folder + "/velorin-lighting/UserDefault.xml", std::ios::binary);
        out << content;
    }
    int channel[2];
    if (::pipe(channel) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        // The refusal's log line is not the figure.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDERR_FILENO);
        const auto start = std::chrono::steady_clock::now();
        cc::CCUserDefault::sharedUserDefault();
        const double ms = Milliseconds(std::chrono::steady_clock::now() - start);
        const bool written = ::write(channel[1], &ms, sizeof ms) == sizeof ms;
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    double ms = -1;
    if (::read(channel[0], &ms, sizeof ms) != sizeof ms) {
        ms = -1;
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char pattern[] = "/tmp/bench-user-default-XXXXXX";
    if (!::mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    const std::vector<Case> cases = {
        {"the program's own file (seen_info)",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<userDefaultRoot>\n"
         "    <seen_info>true</seen_info>\n</userDefaultRoot>\n"},
        {"250 root attributes (read)", StoreWithAttributes(250)},
        {"a 60 KiB value (read)",
         "<?xml version=\"1.0\"?><userDefaultRoot><seen_info>true"
         "</seen_info><big>" +
             std::string(60 * 1024, 'x') + "</big></userDefaultRoot>"},
        {"7,000 root attributes, 61 KiB (refused)", StoreWithAttributes(7000)},
        {"200,000 root attributes, 2.3 MB (refused)", StoreWithAttributes(200000)},
        {"a 16 MB file (refused)", std::string(16 * 1024 * 1024, 'x')},
    };
    std::vector<std::vector<double>> times(cases.size());
    for (int sample = 0; sample < samples; ++sample) {
        for (std::size_t c = 0; c < cases.size(); ++c) {
            times[c].push_back(LoadInFreshProcess(folder, cases[c].content));
        }
    }
    std::printf("user-default-load: the store's load, median of %d fresh processes\n", samples);
    const double reference = Median(times[0]);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const double ms = Median(times[c]);
        std::printf("  %-44s %9.3f ms  %7.1fx the program's file\n", cases[c].name, ms,
                    reference > 0 ? ms / reference : 0.0);
    }

    std::printf("reference: tinyxml2 alone parsing root attributes (what the bounds avoid)\n");
    for (int count : {2500, 5000, 10000, 20000}) {
        const std::string content = StoreWithAttributes(count);
        std::vector<double> parse;
        for (int sample = 0; sample < std::min(samples, 3); ++sample) {
            tinyxml2::XMLDocument document(false, tinyxml2::PRESERVE_WHITESPACE);
            const auto start = std::chrono::steady_clock::now();
            document.Parse(content.data(), content.size());
            parse.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        }
        std::printf("  %6d attributes (%4zu KiB) %12.1f ms\n", count, content.size() / 1024,
                    Median(parse));
    }
    fs::remove_all(folder);
    return 0;
}
