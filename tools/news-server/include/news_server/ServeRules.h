// What the demo news server answers, apart from how the bytes travel: its options and their
// parsing, the fault modes, the answer to request number N (status, content type, body and how
// the body is delivered), the files it may serve from its root and the request log. Plain C++17
// with the standard library only, so that any transport (cpp-httplib in the news-server program,
// plain sockets in a test program) serves by the same rules.
#pragma once

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace news_server {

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

inline const ModeName MODE_NAMES[] = {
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

inline constexpr long DEFAULT_SLOW_DELAY_MS = 2000;
inline constexpr long DEFAULT_TRICKLE_DELAY_MS = 500;
inline constexpr std::size_t NOT_IMAGE_BYTES = 4096;
inline constexpr const char* PLAIN_TEXT = "text/plain; charset=utf-8";
inline constexpr const char* HTML_TEXT = "text/html; charset=utf-8";

inline constexpr const char* USAGE =
    "usage: news-server --root DIR [--port N] [--bind 127.0.0.1] [--mode MODE]\n"
    "                   [--fail-first N] [--delay-ms MS] [--max-requests N]\n"
    "                   [--max-seconds S] [--log FILE] [--redirect-first N --location URL]\n"
    "modes: ok 404 500 html200 truncated-png not-image slow close-mid-body trickle\n"
    "--port 0 picks a free port; the chosen one is printed on the \"listening on\" line.\n"
    "slow waits --delay-ms before answering; trickle sends one byte every --delay-ms.\n"
    "--redirect-first N answers the first N requests with a 302 to URL, in which {port}\n"
    "stands for the server's own port.\n";

inline constexpr const char* MAINTENANCE_PAGE =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>News</title></head>\n"
    "<body><p>The news service is being updated. Please come back later.</p></body></html>\n";

struct Options {
    std::string root;
    int port = 0;  // the transport puts its default here before parsing
    std::string bind = "127.0.0.1";
    Mode mode = Mode::Ok;
    long failFirst = 0;
    long delayMs = -1;     // -1: the default of the slow or trickle mode
    long maxRequests = 0;  // 0: no limit
    long maxSeconds = 0;   // 0: no limit
    std::string logPath;
    long redirectFirst = 0;
    std::string location;  // "{port}" stands for the server's own port
    bool help = false;     // --help or -h: nothing after it was read
};

inline bool parseCount(const std::string& text, long minimum, long maximum, long* out) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum) {
        return false;
    }
    *out = value;
    return true;
}

// Reads the options after the program name. `refuseBind` says what is wrong with a --bind
// address the transport cannot listen on (empty when it can). Returns an error text, empty when
// the options are usable; parsing stops at --help (options->help).
inline std::string parseOptions(const std::vector<std::string>& args,
                                std::string (*refuseBind)(const std::string& address),
                                Options* options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options->help = true;
            return "";
        }
        if (i + 1 >= args.size()) {
            return "missing value after " + arg;
        }
        const std::string& value = args[++i];
        long number = 0;
        if (arg == "--root") {
            options->root = value;
        } else if (arg == "--port") {
            if (!parseCount(value, 0, 65535, &number)) {
                return "bad port: " + value;
            }
            options->port = static_cast<int>(number);
        } else if (arg == "--bind") {
            const std::string refused = refuseBind(value);
            if (!refused.empty()) {
                return refused;
            }
            options->bind = value;
        } else if (arg == "--mode") {
            bool known = false;
            for (const ModeName& entry : MODE_NAMES) {
                if (value == entry.name) {
                    options->mode = entry.mode;
                    known = true;
                }
            }
            if (!known) {
                return "unknown mode: " + value;
            }
        } else if (arg == "--fail-first") {
            if (!parseCount(value, 0, LONG_MAX, &options->failFirst)) {
                return "bad --fail-first: " + value;
            }
        } else if (arg == "--delay-ms") {
            if (!parseCount(value, 0, 24L * 3600 * 1000, &options->delayMs)) {
                return "bad --delay-ms: " + value;
            }
        } else if (arg == "--max-requests") {
            if (!parseCount(value, 1, LONG_MAX, &options->maxRequests)) {
                return "bad --max-requests: " + value;
            }
        } else if (arg == "--max-seconds") {
            if (!parseCount(value, 1, 24L * 3600, &options->maxSeconds)) {
                return "bad --max-seconds: " + value;
            }
        } else if (arg == "--redirect-first") {
            if (!parseCount(value, 0, LONG_MAX, &options->redirectFirst)) {
                return "bad --redirect-first: " + value;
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

inline std::string contentTypeFor(const std::string& path) {
    struct Suffix {
        const char* suffix;
        const char* type;
    };
    static const Suffix TYPES[] = {
        {".png", "image/png"},   {".html", HTML_TEXT}, {".htm", HTML_TEXT},  {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"}, {".css", "text/css"}, {".txt", PLAIN_TEXT},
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

// Deterministic bytes that no image decoder recognises (no PNG, JPEG or TIFF signature).
inline std::string notImageBytes() {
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

// How the transport sends an answer's body.
enum class Delivery {
    Whole,
    // The whole body after `delayMs`; SHUTTING_DOWN instead when the server stops meanwhile.
    AfterDelay,
    // The whole body announced in full and sent one byte every `delayMs` (none before the
    // first): only a limit on the whole transfer ends it early.
    Trickle,
    // The full Content-Length announced, the first half of the body sent, the connection dropped.
    HalfThenClose,
    // The first half of the body as chunks without the final one, then the connection dropped.
    HalfChunkedThenClose,
};

struct Answer {
    int status = 200;
    std::string contentType = PLAIN_TEXT;
    std::string body;
    std::string location;  // where a redirect points
    Delivery delivery = Delivery::Whole;
    long delayMs = 0;
};

inline Answer plainAnswer(int status, const char* text) {
    Answer answer;
    answer.status = status;
    answer.body = text;
    return answer;
}

// What a slow answer becomes when the server stops during its wait.
inline Answer shuttingDown() {
    return plainAnswer(503, "Shutting down\n");
}

// Raised once the server stops: it cuts short the waits of the answers in progress.
class StopFlag {
public:
    void raise() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_raised = true;
        }
        m_wake.notify_all();
    }

    bool raised() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_raised;
    }

    // Waits up to `milliseconds`; false when the flag is raised first.
    bool waitUnlessRaised(long milliseconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return m_raised; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_raised = false;
};

// Waits out the delay of a slow answer, which is then sent whole; a stop meanwhile turns it into
// the shutting-down answer.
inline void waitOutDelay(Answer* answer, StopFlag& stop) {
    if (answer->delivery != Delivery::AfterDelay) {
        return;
    }
    if (!stop.waitUnlessRaised(answer->delayMs)) {
        *answer = shuttingDown();
    }
    answer->delivery = Delivery::Whole;
}

// The folder the server serves, by its real path.
class SiteRoot {
public:
    bool open(const std::string& root, std::string* error) {
        std::error_code failure;
        m_root = std::filesystem::canonical(root, failure);
        if (failure || !std::filesystem::is_directory(m_root, failure)) {
            *error = "site root is not a folder: " + root;
            return false;
        }
        return true;
    }

    // The regular file inside the root that a (decoded) request path names; empty for ".",
    // ".." and empty segments (so "//etc" is no absolute path), backslashes, NUL bytes and
    // anything whose real path (symlinks resolved) lies outside the root.
    std::filesystem::path resolve(const std::string& requestPath) const {
        namespace fs = std::filesystem;
        if (requestPath.size() < 2 || requestPath[0] != '/' || requestPath.back() == '/' ||
            requestPath.find('\\') != std::string::npos ||
            requestPath.find('\0') != std::string::npos) {
            return {};
        }
        const std::string relative = requestPath.substr(1);
        std::stringstream segments(relative);
        for (std::string segment; std::getline(segments, segment, '/');) {
            if (segment.empty() || segment == "." || segment == "..") {
                return {};
            }
        }
        std::error_code error;
        const fs::path real = fs::canonical(m_root / fs::u8path(relative), error);
        if (error) {
            return {};
        }
        const fs::path inside = real.lexically_relative(m_root);
        if (inside.empty() || *inside.begin() == ".." || *inside.begin() == "." ||
            !fs::is_regular_file(real, error)) {
            return {};
        }
        return real;
    }

private:
    std::filesystem::path m_root;
};

inline bool readFile(const std::filesystem::path& path, std::string* content) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    content->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The answers of a server with these options over that root, request by request.
class ServeRules {
public:
    explicit ServeRules(const Options& options) : m_options(options) {}

    bool open(std::string* error) { return m_root.open(m_options.root, error); }

    const Options& options() const { return m_options; }

    // True once `requests` have spent the request budget: the server then stops listening.
    bool budgetSpent(long requests) const {
        return m_options.maxRequests > 0 && requests >= m_options.maxRequests;
    }

    // The answer to the `number`-th request (counted from 1) of a server listening on `port`.
    Answer answer(long number, const std::string& method, const std::string& path, int port) const {
        if (m_options.maxRequests > 0 && number > m_options.maxRequests) {
            return plainAnswer(503, "Request budget spent\n");
        }
        if (method != "GET" && method != "HEAD") {
            return plainAnswer(405, "Method not allowed\n");
        }
        if (number <= m_options.redirectFirst) {
            Answer redirect = plainAnswer(302, "");
            redirect.location = m_options.location;
            const std::string placeholder = "{port}";
            for (std::size_t at; (at = redirect.location.find(placeholder)) != std::string::npos;) {
                redirect.location.replace(at, placeholder.size(), std::to_string(port));
            }
            return redirect;
        }
        if (number <= m_options.failFirst) {
            return plainAnswer(500, "Internal server error\n");
        }
        Answer answer;
        switch (m_options.mode) {
            case Mode::NotFound:
                return plainAnswer(404, "Not found\n");
            case Mode::ServerError:
                return plainAnswer(500, "Internal server error\n");
            case Mode::Html200:
                answer.contentType = HTML_TEXT;
                answer.body = MAINTENANCE_PAGE;
                return answer;
            case Mode::NotImage:
                answer.contentType = "application/octet-stream";
                answer.body = notImageBytes();
                return answer;
            default:
                break;
        }

        const std::filesystem::path file = m_root.resolve(path);
        if (file.empty()) {
            return plainAnswer(404, "Not found\n");
        }
        if (!readFile(file, &answer.body)) {
            return plainAnswer(500, "Cannot read the file\n");
        }
        answer.contentType = contentTypeFor(file.u8string());
        switch (m_options.mode) {
            case Mode::Slow:
                answer.delivery = Delivery::AfterDelay;
                answer.delayMs = m_options.delayMs >= 0 ? m_options.delayMs : DEFAULT_SLOW_DELAY_MS;
                break;
            case Mode::Trickle:
                answer.delivery = Delivery::Trickle;
                answer.delayMs =
                    m_options.delayMs >= 0 ? m_options.delayMs : DEFAULT_TRICKLE_DELAY_MS;
                break;
            case Mode::TruncatedPng:
                answer.delivery = Delivery::HalfThenClose;
                break;
            case Mode::CloseMidBody:
                answer.delivery = Delivery::HalfChunkedThenClose;
                break;
            default:
                break;
        }
        return answer;
    }

private:
    Options m_options;
    SiteRoot m_root;
};

// The request log: one line per request, "<number> <method> <path> <status>", written as it
// happens, from any thread.
class RequestLog {
public:
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    ~RequestLog() {
        if (m_file) {
            std::fclose(m_file);
        }
    }

    // Without a path nothing is logged.
    bool open(const std::string& path, std::string* error) {
        if (path.empty()) {
            return true;
        }
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file) {
            *error = "cannot write the log file " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }

    void write(long number, const std::string& method, const std::string& path, int status) {
        if (!m_file) {
            return;
        }
        const std::string line = std::to_string(number) + ' ' + method + ' ' + path + ' ' +
                                 std::to_string(status) + '\n';
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }

private:
    std::FILE* m_file = nullptr;
    std::mutex m_mutex;
};

}  // namespace news_server
