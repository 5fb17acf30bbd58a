// The launcher run for real (Linux): an installation laid out in a temporary folder by the
// installed paths, with the built launcher, the built news server and the demo site, and a
// stand-in for the program that records its arguments and ends as the test tells it. Checked:
// the program gets the banner's address on a server that serves it, then its own arguments
// unchanged; its exit status passes through; the server is gone when the launcher ends, however
// the program or the launcher ends; a server that cannot start leaves the program to run with
// its built-in address.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Launcher.h"
#include "engine/testing/ChildProcess.h"
#include "engine/testing/test_support.h"

namespace {

namespace fs = std::filesystem;
using engine_test::ChildProcess;
using engine_test::readFile;
using engine_test::TemporaryFolder;
using engine_test::waitFor;
using engine_test::writeFile;

// Bounds of the waits; none is a check of speed.
const double START_SECONDS = 30.0;
const double END_SECONDS = 30.0;

std::string buildFolder(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

// The stand-in program. It records its process id and its arguments (each ended by a NUL byte),
// then waits for the file "finish" beside it: a number is its exit code, "term-self" ends it by
// its own SIGTERM. A SIGTERM from outside is recorded in "got-term" and ends it with code 0.
const char STAND_IN_PROGRAM[] = R"(#!/bin/sh
dir=$(dirname "$0")
trap 'echo TERM >"$dir/got-term"; exit 0' TERM
for argument in "$@"; do printf '%s\0' "$argument"; done >"$dir/args.new"
echo $$ >"$dir/pid"
mv "$dir/args.new" "$dir/args"
tries=0
while [ ! -e "$dir/finish" ]; do
  tries=$((tries + 1))
  [ "$tries" -lt 1200 ] || exit 99
  sleep 0.05
done
what=$(cat "$dir/finish")
if [ "$what" = term-self ]; then
  trap - TERM
  kill -TERM $$
fi
exit "$what"
)";

// Stand-in servers that fail in chosen ways; each records its process id in "server-pid".
const char SILENT_SERVER[] = R"(#!/bin/sh
echo $$ >"$(dirname "$0")/server-pid"
exec >&-
exec sleep 60
)";
const char CHATTY_SERVER[] = R"(#!/bin/sh
echo $$ >"$(dirname "$0")/server-pid"
echo "hello there"
exec sleep 60
)";

enum class Server { Real, Missing, WithoutSite, Silent, Chatty };

std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

bool processExists(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

// The children of `parent`, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            children.push_back(pid);
        }
    }
    ::closedir(proc);
    return children;
}

// One GET of `path` on 127.0.0.1:`port` with HTTP/1.0: the whole answer, head and body.
std::string httpGet(int port, const std::string& path) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) {
        return "";
    }
    timeval limit{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(socket, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            ssize_t got = 0;
            while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) {
                answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    ::close(socket);
    return answer;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// An installation in a temporary folder (with a space in its name), laid out by the installed
// paths the launcher is built with, and the launcher run from it.
class Installation {
public:
    explicit Installation(Server server, bool withProgram = true) {
        const std::string built = buildFolder("VELORIN_BINARY_DIR") + "/bin";
        m_bin = m_folder.path + "/a prefix/bin";
        fs::create_directories(m_bin);
        fs::copy_file(built + "/velorin-lighting-launcher", launcherPath());
        if (withProgram) {
            writeFile(programPath(), STAND_IN_PROGRAM);
            fs::permissions(programPath(), fs::perms::owner_all);
        }
        const launcher::LAUNCH_FILES files = launcher::InstalledFiles(m_bin);
        m_site = files.site;
        m_serverFolder = fs::path(files.server).parent_path().lexically_normal().string();
        fs::create_directories(m_serverFolder);
        fs::create_directories(fs::path(files.site).parent_path());
        if (server != Server::WithoutSite) {
            fs::create_directory_symlink(buildFolder("VELORIN_ASSET_DIR") + "/site", files.site);
        }
        switch (server) {
            case Server::Real:
            case Server::WithoutSite:
                fs::create_symlink(built + "/news-server", files.server);
                break;
            case Server::Missing:
                break;
            case Server::Silent:
            case Server::Chatty:
                writeFile(files.server, server == Server::Silent ? SILENT_SERVER : CHATTY_SERVER);
                fs::permissions(files.server, fs::perms::owner_all);
                break;
        }
    }

    std::string launcherPath() const { return m_bin + "/velorin-lighting-launcher"; }
    std::string programPath() const { return m_bin + "/" VELORIN_LAUNCHER_PROGRAM; }
    std::string beside(const std::string& name) const { return m_bin + "/" + name; }
    std::string site() const { return m_site; }

    void start(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {launcherPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        m_launcher = std::make_unique<ChildProcess>(argv, std::vector<std::string>{},
                                                    m_folder.file("launcher-errors.txt"));
    }
    ChildProcess& launcher() { return *m_launcher; }
    std::string errors() const { return readFile(m_folder.file("launcher-errors.txt")); }

    // Waits for the program to have recorded its arguments; they are read into `arguments`.
    testing::AssertionResult awaitProgram(std::vector<std::string>* arguments) {
        testing::AssertionResult started = waitFor("the program's arguments", START_SECONDS, [&] {
            return fs::exists(beside("args")) || !m_launcher->running();
        });
        if (!started) {
            return started;
        }
        if (!fs::exists(beside("args"))) {
            return testing::AssertionFailure() << "the launcher " << m_launcher->describe()
                                               << " before the program started: " << errors();
        }
        *arguments = splitAtNul(readFile(beside("args")));
        m_programPid = std::atoi(readFile(beside("pid")).c_str());
        return testing::AssertionSuccess();
    }
    pid_t programPid() const { return m_programPid; }

    // Starts the launcher with no arguments and waits for the program; `server` is then the one
    // other process the launcher runs, its news server.
    testing::AssertionResult startWithServer(pid_t* server) {
        start({});
        std::vector<std::string> arguments;
        testing::AssertionResult started = awaitProgram(&arguments);
        if (!started) {
            return started;
        }
        const std::vector<pid_t> servers = otherChildren();
        if (servers.size() != 1u) {
            return testing::AssertionFailure()
                   << "the launcher runs " << servers.size() << " processes beside the program";
        }
        *server = servers[0];
        return testing::AssertionSuccess();
    }

    // The launcher's children other than the program: the news server, when it runs.
    std::vector<pid_t> otherChildren() const {
        std::vector<pid_t> children = childrenOf(m_launcher->pid());
        children.erase(std::remove(children.begin(), children.end(), m_programPid), children.end());
        return children;
    }

    void finish(const std::string& how) { writeFile(beside("finish"), how); }

    // The launcher's exit code once it has ended; -1 when it did not.
    int awaitEnd() { return m_launcher->waitForExit(END_SECONDS); }

private:
    TemporaryFolder m_folder{"launcher_run"};
    std::string m_bin;
    std::string m_site;
    std::string m_serverFolder;
    std::unique_ptr<ChildProcess> m_launcher;
    pid_t m_programPid = 0;
};

// Every process a launcher leaves behind comes to the test process (a child subreaper), so that
// none can end up where the test does not look.
class LauncherRunTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1)); }
    void TearDown() override { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }

    // The test process's children other than the launcher (which stays unreaped until its
    // object goes) that still run after a while: what a launcher left running. The stand-in
    // program's own short sleep, orphaned when a signal ends it, ends and is reaped meanwhile.
    static std::vector<pid_t> leftBehind(Installation& installation) {
        std::vector<pid_t> children;
        waitFor("the launcher's leftovers to end", END_SECONDS, [&] {
            children = childrenOf(::getpid());
            children.erase(
                std::remove(children.begin(), children.end(), installation.launcher().pid()),
                children.end());
            for (pid_t child : children) {
                int status = 0;
                ::waitpid(child, &status, WNOHANG);
            }
            return children.empty();
        });
        return children;
    }
};

// The banner's address as the launcher hands it over: its port, or 0 when `arguments` do not
// start with it.
int bannerPortIn(const std::vector<std::string>& arguments) {
    const std::string prefix = "http://127.0.0.1:";
    if (arguments.size() < 2 || arguments[0] != "--news-url" ||
        arguments[1].compare(0, prefix.size(), prefix) != 0 ||
        !endsWith(arguments[1], "/img_news_zarim.png")) {
        return 0;
    }
    return std::atoi(arguments[1].c_str() + prefix.size());
}

TEST_F(LauncherRunTest, TheProgramGetsTheBannerOnItsOwnServerAndItsArgumentsAndExitStatusPass) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string finish;
        int status;
    };
    const Case cases[] = {
        {"no arguments, a normal end", {}, "0", 0},
        {"options, an exit code", {"--windowed", "800x600", "--monitor", "1"}, "3", 3},
        {"odd arguments",
         {"a b", "", "--news-urls", "\xc3\xa9t\xc3\xa9", "line\nbreak", "*", "$HOME", "-"},
         "42",
         42},
        {"the program ended by SIGTERM", {"--windowed"}, "term-self", 128 + SIGTERM},
    };
    const std::string banner =
        readFile(buildFolder("VELORIN_ASSET_DIR") + "/site/img_news_zarim.png");
    ASSERT_GT(banner.size(), 8u) << "the demo site's banner is missing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation(Server::Real);
        installation.start(c.arguments);
        std::vector<std::string> arguments;
        ASSERT_TRUE(installation.awaitProgram(&arguments));

        const int port = bannerPortIn(arguments);
        ASSERT_GT(port, 0) << "the program's first arguments are not the banner's address: "
                           << (arguments.empty() ? std::string("(none)") : arguments[0]);
        const std::vector<std::string> own(arguments.begin() + 2, arguments.end());
        EXPECT_EQ(c.arguments, own);
        // The address leads to the demo site's banner, served while the program runs.
        const std::string answer = httpGet(port, "/img_news_zarim.png");
        EXPECT_EQ(0u, answer.find("HTTP/1.1 200")) << answer.substr(0, 80);
        EXPECT_TRUE(endsWith(answer, banner)) << "the answer is not the banner";
        const std::vector<pid_t> servers = installation.otherChildren();
        ASSERT_EQ(1u, servers.size())
            << "the launcher runs " << servers.size() << " processes beside the program";

        installation.finish(c.finish);
        EXPECT_EQ(c.status, installation.awaitEnd()) << installation.launcher().describe();
        EXPECT_FALSE(processExists(servers[0])) << "the news server outlived the launcher";
        EXPECT_TRUE(leftBehind(installation).empty());
        EXPECT_TRUE(httpGet(port, "/img_news_zarim.png").empty());
    }
}

TEST_F(LauncherRunTest, ATerminationSignalToTheLauncherEndsTheProgramAndTheServer) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        Installation installation(Server::Real);
        pid_t server = 0;
        ASSERT_TRUE(installation.startWithServer(&server));

        ASSERT_EQ(0, ::kill(installation.launcher().pid(), signal));
        if (signal == SIGTERM) {
            // The stand-in ends with code 0 on TERM, as the program does.
            EXPECT_EQ(0, installation.awaitEnd()) << installation.launcher().describe();
            EXPECT_TRUE(fs::exists(installation.beside("got-term")));
        } else {
            // The stand-in is ended by the other signals, and the launcher says which.
            EXPECT_EQ(128 + signal, installation.awaitEnd()) << installation.launcher().describe();
        }
        EXPECT_FALSE(processExists(server)) << "the news server outlived the launcher";
        EXPECT_FALSE(processExists(installation.programPid()));
        EXPECT_TRUE(leftBehind(installation).empty());
    }
}

TEST_F(LauncherRunTest, AKilledLauncherTakesItsServerWithIt) {
    Installation installation(Server::Real);
    pid_t server = 0;
    ASSERT_TRUE(installation.startWithServer(&server));

    ASSERT_EQ(0, ::kill(installation.launcher().pid(), SIGKILL));
    EXPECT_TRUE(waitFor("the orphaned news server to end", END_SECONDS, [&] {
        int status = 0;
        return ::waitpid(server, &status, WNOHANG) == server;
    }));
    // The stand-in program is an orphan too: it is told to end and reaped.
    installation.finish("0");
    const pid_t program = installation.programPid();
    EXPECT_TRUE(waitFor("the orphaned program to end", END_SECONDS, [&] {
        int status = 0;
        return ::waitpid(program, &status, WNOHANG) == program;
    }));
}

TEST_F(LauncherRunTest, WithoutAServerTheProgramRunsWithItsBuiltInAddress) {
    struct Case {
        const char* name;
        Server server;
        const char* reason;  // in the launcher's message
    };
    const Case cases[] = {
        {"no server file", Server::Missing, "not there"},
        {"a server that cannot serve its site", Server::WithoutSite, "exit code 1"},
        {"a server that closes its output", Server::Silent, "closed its output"},
        {"a server that says something else", Server::Chatty, "hello there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation(c.server);
        const std::vector<std::string> given = {"--windowed", "1024x768"};
        installation.start(given);
        std::vector<std::string> arguments;
        ASSERT_TRUE(installation.awaitProgram(&arguments));
        EXPECT_EQ(given, arguments);
        EXPECT_TRUE(installation.otherChildren().empty()) << "a server still runs";
        const std::string serverPid = readFile(installation.beside("server-pid"));
        if (!serverPid.empty()) {
            EXPECT_FALSE(processExists(std::atoi(serverPid.c_str())));
        }

        installation.finish("5");
        EXPECT_EQ(5, installation.awaitEnd()) << installation.launcher().describe();
        const std::string errors = installation.errors();
        EXPECT_NE(std::string::npos, errors.find("did not start")) << errors;
        EXPECT_NE(std::string::npos, errors.find(c.reason)) << errors;
        EXPECT_NE(std::string::npos, errors.find("starting the program without it")) << errors;
        EXPECT_TRUE(leftBehind(installation).empty());
    }
}

TEST_F(LauncherRunTest, AnAddressOfTheUsersOwnGoesToTheProgramWithoutAServer) {
    for (const std::vector<std::string>& given :
         {std::vector<std::string>{"--news-url", "http://127.0.0.1:9/b.png"},
          std::vector<std::string>{"--windowed", "--news-url=http://example.org/b.png"}}) {
        Installation installation(Server::Real);
        installation.start(given);
        std::vector<std::string> arguments;
        ASSERT_TRUE(installation.awaitProgram(&arguments));
        EXPECT_EQ(given, arguments);
        EXPECT_TRUE(installation.otherChildren().empty()) << "a server runs all the same";
        installation.finish("0");
        EXPECT_EQ(0, installation.awaitEnd()) << installation.launcher().describe();
        EXPECT_EQ("", installation.errors());
    }
}

TEST_F(LauncherRunTest, AMissingProgramEndsTheRunWith127AndStopsTheServer) {
    Installation installation(Server::Real, /*withProgram=*/false);
    installation.start({});
    EXPECT_EQ(127, installation.awaitEnd()) << installation.launcher().describe();
    const std::string errors = installation.errors();
    EXPECT_NE(std::string::npos, errors.find("cannot start")) << errors;
    EXPECT_NE(std::string::npos, errors.find(installation.programPath())) << errors;
    EXPECT_TRUE(leftBehind(installation).empty()) << "the news server outlived the launcher";
}

}  // namespace
