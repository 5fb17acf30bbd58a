// news-server: serves the demo site (banner, news page, stand-in pages) on the loopback address,
// with fault modes on its command line so that the HTTP client can be tested against real
// transfers that fail in chosen ways.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <httplib.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>

#include "NewsServerPort.h"

namespace {

enum class Mode {
    Ok,
    NotFound,
    ServerError,
    Html200,
    TruncatedPng,
    NotImage,
    Slow,
    CloseMidBody,
    Trickle,
};

struct ModeName {
    const char* name;
    Mode mode;
};

const ModeName MODE_NAMES[] = {
    {"ok", Mode::Ok},
    {"404", Mode::NotFound},
    {"500", Mode::ServerError},
    {"html200", Mode::Html200},
    {"truncated-png", Mode::TruncatedPng},
    {"not-image", Mode::NotImage},
    {"slow", Mode::Slow},
    {"close-mid-body", Mode::CloseMidBody},
    {"trickle", Mode::Trickle},
};

const int DEFAULT_PORT = NEWS_SERVER_PORT;
const long DEFAULT_SLOW_DELAY_MS = 2000;
const long DEFAULT_TRICKLE_DELAY_MS = 500;
const std::size_t NOT_IMAGE_BYTES = 4096;

const char* const USAGE =
    "usage: news-server --root DIR [--port N] [--bind 127.0.0.1] [--mode MODE]\n"
    "                   [--fail-first N] [--delay-ms MS] [--max-requests N]\n"
    "                   [--max-seconds S] [--log FILE] [--redirect-first N --location URL]\n"
    "modes: ok 404 500 html200 truncated-png not-image slow close-mid-body trickle\n"
    "--port 0 picks a free port; the chosen one is printed on the \"listening on\" line.\n"
    "slow waits --delay-ms before answering; trickle sends one byte every --delay-ms.\n"
    "--redirect-first N answers the first N requests with a 302 to URL, in which {port}\n"
    "stands for the server's own port.\n";

const char* const MAINTENANCE_PAGE =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>News</title></head>\n"
    "<body><p>The news service is being updated. Please come back later.</p></body></html>\n";

struct Options {
    std::string root;
    int port = DEFAULT_PORT;
    std::string bind = "127.0.0.1";
    Mode mode = Mode::Ok;
    long failFirst = 0;
    long delayMs = -1;     // -1: the default of the slow mode
    long maxRequests = 0;  // 0: no limit
    long maxSeconds = 0;   // 0: no limit
    std::string logPath;
    long redirectFirst = 0;
    std::string location;
};

bool parseCount(const char* text, long minimum, long maximum, long* out) {
    if (!text || !*text) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

bool isLoopback(const std::string& address) {
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

// Returns an error text, empty when the options are usable.
std::string parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            return "missing value after " + arg;
        }
        const char* value = argv[++i];
        long number = 0;
        if (arg == "--root") {
            options->root = value;
        } else if (arg == "--port") {
            if (!parseCount(value, 0, 65535, &number)) {
                return std::string("bad port: ") + value;
            }
            options->port = static_cast<int>(number);
        } else if (arg == "--bind") {
            if (!isLoopback(value)) {
                return std::string("refusing to listen on ") + value +
                       ": only loopback addresses are accepted";
            }
            options->bind = value;
        } else if (arg == "--mode") {
            bool known = false;
            for (const ModeName& entry : MODE_NAMES) {
                if (std::strcmp(entry.name, value) == 0) {
                    options->mode = entry.mode;
                    known = true;
                }
            }
            if (!known) {
                return std::string("unknown mode: ") + value;
            }
        } else if (arg == "--fail-first") {
            if (!parseCount(value, 0, LONG_MAX, &options->failFirst)) {
                return std::string("bad --fail-first: ") + value;
            }
        } else if (arg == "--delay-ms") {
            if (!parseCount(value, 0, 24L * 3600 * 1000, &options->delayMs)) {
                return std::string("bad --delay-ms: ") + value;
            }
        } else if (arg == "--max-requests") {
            if (!parseCount(value, 1, LONG_MAX, &options->maxRequests)) {
                return std::string("bad --max-requests: ") + value;
            }
        } else if (arg == "--max-seconds") {
            if (!parseCount(value, 1, 24L * 3600, &options->maxSeconds)) {
                return std::string("bad --max-seconds: ") + value;
            }
        } else if (arg == "--redirect-first") {
            if (!parseCount(value, 0, LONG_MAX, &options->redirectFirst)) {
                return std::string("bad --redirect-first: ") + value;
            }
        } else if (arg == "--location") {
            options->location = value;
        } else if (arg == "--log") {
            options->logPath = value;
        } else {
            return "unknown option: " + arg;
        }
    }
    if (options->root.empty()) {
        return "--root DIR is required";
    }
    if (options->redirectFirst > 0 && options->location.empty()) {
        return "--redirect-first needs --location URL";
    }
    return "";
}

std::string contentTypeFor(const std::string& path) {
    struct Suffix {
        const char* suffix;
        const char* type;
    };
    static const Suffix TYPES[] = {
        {".png", "image/png"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".css", "text/css"},
        {".txt", "text/plain; charset=utf-8"},
    };
    for (const Suffix& entry : TYPES) {
        const std::size_t length = std::strlen(entry.suffix);
        if (path.size() >= length &&
            path.compare(path.size() - length, length, entry.suffix) == 0) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

// Maps a request path to a regular file inside the root (given as its real path). Rejects "."
// and ".." segments, empty segments (so "//etc" is no absolute path), backslashes, NUL bytes and
// anything whose real path (symlinks resolved) lies outside the root.
bool resolveFile(const std::string& realRoot, const std::string& requestPath, std::string* file) {
    if (requestPath.size() < 2 || requestPath[0] != '/') {
        return false;
    }
    const std::string relative = requestPath.substr(1);
    if (relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos) {
        return false;
    }
    std::stringstream segments(relative);
    std::string segment;
    std::size_t count = 0;
    while (std::getline(segments, segment, '/')) {
        ++count;
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
    }
    if (count == 0 || relative.back() == '/') {
        return false;
    }
    char resolved[PATH_MAX];
    if (!realpath((realRoot + "/" + relative).c_str(), resolved)) {
        return false;
    }
    const std::string real = resolved;
    if (real.compare(0, realRoot.size() + 1, realRoot + "/") != 0) {
        return false;
    }
    struct stat info {};
    if (stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    *file = real;
    return true;
}

bool readFile(const std::string& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Deterministic bytes that no image decoder recognises (no PNG, JPEG or TIFF signature).
std::string notImageBytes() {
    std::string bytes(NOT_IMAGE_BYTES, '\0');
    std::uint32_t state = 0x1234567u;
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    bytes[0] = 0x00;
    bytes[1] = 0x01;
    return bytes;
}

class NewsServer {
public:
    explicit NewsServer(const Options& options) : m_options(options) {}

    bool open(std::string* error) {
        char resolved[PATH_MAX];
        struct stat info {};
        if (!realpath(m_options.root.c_str(), resolved) || stat(resolved, &info) != 0 ||
            !S_ISDIR(info.st_mode)) {
            *error = "site root is not a folder: " + m_options.root;
            return false;
        }
        m_realRoot = resolved;
        if (!m_options.logPath.empty()) {
            m_log = std::fopen(m_options.logPath.c_str(), "w");
            if (!m_log) {
                *error =
                    "cannot write the log file " + m_options.logPath + ": " + std::strerror(errno);
                return false;
            }
        }
        // One request per connection and a short wait for a request line: a stop then never
        // waits for idle keep-alive connections or silent clients.
        m_server.set_keep_alive_max_count(1);
        m_server.set_read_timeout(2, 0);
        m_server.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                handle(request, response);
                return httplib::Server::HandlerResponse::Handled;
            });
        if (m_options.port == 0) {
            m_port = m_server.bind_to_any_port(m_options.bind);
        } else {
            m_port = m_server.bind_to_port(m_options.bind, m_options.port) ? m_options.port : -1;
        }
        if (m_port <= 0) {
            *error = "cannot listen on " + m_options.bind + ":" + std::to_string(m_options.port) +
                     " (port busy or address unavailable)";
            return false;
        }
        return true;
    }

    int port() const { return m_port; }

    // Serves until stop(); returns false when the listening loop failed.
    bool run() { return m_server.listen_after_bind(); }

    // Stops accepting connections; requests in progress are answered in full.
    void stopListening() { m_server.stop(); }

    // Also cuts short the waits of the slow mode (on a termination signal).
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_server.stop();
    }

    // True once the request budget is spent: the controller then stops the server.
    bool budgetSpent() const {
        return m_options.maxRequests > 0 && m_requests.load() >= m_options.maxRequests;
    }

    ~NewsServer() {
        if (m_log) {
            std::fclose(m_log);
        }
    }

private:
    void log(long number, const httplib::Request& request, int status) {
        if (!m_log) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_logMutex);
        std::fprintf(m_log, "%ld %s %s %d\n", number, request.method.c_str(), request.path.c_str(),
                     status);
        std::fflush(m_log);
    }

    // Waits up to `milliseconds`, returning early (false) when the server is stopping.
    bool waitUnlessStopping(long milliseconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return m_stopping; });
    }

    void plain(httplib::Response& response, int status, const char* text) {
        response.status = status;
        response.set_content(text, "text/plain; charset=utf-8");
    }

    void handle(const httplib::Request& request, httplib::Response& response) {
        const long number = ++m_requests;
        if (m_options.maxRequests > 0 && number > m_options.maxRequests) {
            log(number, request, 503);
            plain(response, 503, "Request budget spent\n");
            return;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            log(number, request, 405);
            plain(response, 405, "Method not allowed\n");
            return;
        }
        if (number <= m_options.redirectFirst) {
            std::string location = m_options.location;
            const std::string placeholder = "{port}";
            for (std::size_t at; (at = location.find(placeholder)) != std::string::npos;) {
                location.replace(at, placeholder.size(), std::to_string(m_port));
            }
            log(number, request, 302);
            response.set_redirect(location, 302);
            return;
        }
        if (number <= m_options.failFirst) {
            log(number, request, 500);
            plain(response, 500, "Internal server error\n");
            return;
        }
        switch (m_options.mode) {
            case Mode::NotFound:
                log(number, request, 404);
                plain(response, 404, "Not found\n");
                return;
            case Mode::ServerError:
                log(number, request, 500);
                plain(response, 500, "Internal server error\n");
                return;
            case Mode::Html200:
                log(number, request, 200);
                response.status = 200;
                response.set_content(MAINTENANCE_PAGE, "text/html; charset=utf-8");
                return;
            case Mode::NotImage:
                log(number, request, 200);
                response.status = 200;
                response.set_content(notImageBytes(), "application/octet-stream");
                return;
            default:
                break;
        }

        std::string file;
        std::string content;
        if (!resolveFile(m_realRoot, request.path, &file)) {
            log(number, request, 404);
            plain(response, 404, "Not found\n");
            return;
        }
        if (!readFile(file, &content)) {
            log(number, request, 500);
            plain(response, 500, "Cannot read the file\n");
            return;
        }
        log(number, request, 200);
        response.status = 200;
        const std::string type = contentTypeFor(file);

        if (m_options.mode == Mode::Slow) {
            const long delay = m_options.delayMs >= 0 ? m_options.delayMs : DEFAULT_SLOW_DELAY_MS;
            if (!waitUnlessStopping(delay)) {
                plain(response, 503, "Shutting down\n");
                return;
            }
        }
        if (m_options.mode == Mode::Trickle) {
            // The whole body, one byte at a time, announced in full: only a limit on the whole
            // transfer ends it early.
            const long delay =
                m_options.delayMs >= 0 ? m_options.delayMs : DEFAULT_TRICKLE_DELAY_MS;
            auto shared = std::make_shared<std::string>(std::move(content));
            response.set_content_provider(
                shared->size(), type,
                [this, shared, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    if (offset > 0 && !waitUnlessStopping(delay)) {
                        return false;
                    }
                    sink.write(shared->data() + offset, 1);
                    return true;
                });
            return;
        }
        if (m_options.mode == Mode::TruncatedPng || m_options.mode == Mode::CloseMidBody) {
            // The first half of the body, then the connection is dropped: with the full
            // Content-Length announced (truncated-png) or in chunks without the final one.
            auto shared = std::make_shared<std::string>(std::move(content));
            const std::size_t part = shared->size() / 2;
            if (m_options.mode == Mode::TruncatedPng) {
                response.set_content_provider(
                    shared->size(), type,
                    [shared, part](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        if (offset < part) {
                            sink.write(shared->data() + offset, part - offset);
                            return true;
                        }
                        return false;
                    });
            } else {
                response.set_chunked_content_provider(
                    type, [shared, part](std::size_t offset, httplib::DataSink& sink) {
                        if (offset < part) {
                            sink.write(shared->data() + offset, part - offset);
                            return true;
                        }
                        return false;
                    });
            }
            return;
        }
        response.set_content(content, type);
    }

    Options m_options;
    std::string m_realRoot;
    httplib::Server m_server;
    int m_port = -1;
    std::atomic<long> m_requests{0};
    std::FILE* m_log = nullptr;
    std::mutex m_logMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string optionError = parseOptions(argc, argv, &options);
    if (!optionError.empty()) {
        std::fprintf(stderr, "news-server: %s\n%s", optionError.c_str(), USAGE);
        return 2;
    }

    // Termination signals are taken by the controller thread below (sigtimedwait), never by a
    // handler; every thread inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    NewsServer server(options);
    std::string error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "news-server: %s\n", error.c_str());
        return 1;
    }

    std::atomic<bool> finished{false};
    std::thread controller([&] {
        const auto started = std::chrono::steady_clock::now();
        const timespec tick{0, 50 * 1000 * 1000};
        while (!finished) {
            if (sigtimedwait(&stopSignals, nullptr, &tick) > 0 ||
                (options.maxSeconds > 0 && std::chrono::steady_clock::now() - started >=
                                               std::chrono::seconds(options.maxSeconds))) {
                server.stop();
                return;
            }
            if (server.budgetSpent()) {
                server.stopListening();
                // A signal during the last answers still cuts them short.
                while (!finished) {
                    if (sigtimedwait(&stopSignals, nullptr, &tick) > 0) {
                        server.stop();
                        return;
                    }
                }
                return;
            }
        }
    });

    std::printf("listening on %s:%d\n", options.bind.c_str(), server.port());
    std::fflush(stdout);
    const bool served = server.run();
    finished = true;
    controller.join();
    if (!served) {
        std::fprintf(stderr, "news-server: the listening loop failed\n");
        return 1;
    }
    return 0;
}
