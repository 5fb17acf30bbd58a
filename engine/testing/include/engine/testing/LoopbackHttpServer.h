// An HTTP server inside the test process, on a loopback port the kernel picks, that serves the
// files of a folder and fails in chosen ways: the demo news server's options (see TestNewsServer.h)
// for test programs that cannot start that server. One request per connection, answered one after
// the other on the server's own thread; a request line is logged as "<number> <method> <path>
// <status>", as the news server logs it.
#pragma once

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/testing/LoopbackSockets.h"

namespace engine_test {

class LoopbackHttpServer {
public:
    enum class Mode {
        Ok,
        NotFound,
        ServerError,
        Html200,
        TruncatedPng,
        NotImage,
        Slow,
        CloseMidBody,
        Trickle
    };
    struct Options {
        std::string root;
        std::string logPath;
        Mode mode = Mode::Ok;
        long failFirst = 0;
        long delayMs = -1;     // -1: the default of the slow or trickle mode
        long maxRequests = 0;  // 0: no limit
        long redirectFirst = 0;
        std::string location;  // "{port}" stands for the server's own port
    };

    // Takes the news server's command-line options (--root, --mode, --delay-ms, --fail-first,
    // --max-requests, --redirect-first, --location, --log; --port 0 and --max-seconds are
    // accepted and need nothing here). Empty when they are usable, else what is wrong.
    static std::string parse(const std::vector<std::string>& args, Options* options) {
        static const std::pair<const char*, Mode> MODES[] = {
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
        for (std::size_t i = 0; i < args.size(); i += 2) {
            if (i + 1 >= args.size()) {
                return "missing value after " + args[i];
            }
            const std::string& name = args[i];
            const std::string& value = args[i + 1];
            char* end = nullptr;
            const long number = std::strtol(value.c_str(), &end, 10);
            const bool isNumber = !value.empty() && *end == '\0' && number >= 0;
            if (name == "--root") {
                options->root = value;
            } else if (name == "--log") {
                options->logPath = value;
            } else if (name == "--location") {
                options->location = value;
            } else if (name == "--mode") {
                bool known = false;
                for (const auto& entry : MODES) {
                    if (value == entry.first) {
                        options->mode = entry.second;
                        known = true;
                    }
                }
                if (!known) {
                    return "unknown mode: " + value;
                }
            } else if (!isNumber) {
                return "bad " + name + ": " + value;
            } else if (name == "--delay-ms") {
                options->delayMs = number;
            } else if (name == "--fail-first") {
                options->failFirst = number;
            } else if (name == "--max-requests") {
                options->maxRequests = number;
            } else if (name == "--redirect-first") {
                options->redirectFirst = number;
            } else if (name == "--port") {
                if (number != 0) {
                    return "only a port the kernel picks (0) is served";
                }
            } else if (name != "--max-seconds") {
                return "unknown option: " + name;
            }
        }
        if (options->root.empty()) {
            return "--root DIR is required";
        }
        return "";
    }

    explicit LoopbackHttpServer(Options options) : m_options(std::move(options)) {
        std::error_code error;
        m_root = std::filesystem::canonical(m_options.root, error);
        if (error || !std::filesystem::is_directory(m_root)) {
            m_error = "site root is not a folder: " + m_options.root;
            return;
        }
        if (!m_options.logPath.empty()) {
            m_log.open(m_options.logPath, std::ios::binary | std::ios::trunc);
            if (!m_log) {
                m_error = "cannot write the log file " + m_options.logPath;
                return;
            }
        }
        m_listener = listenOnLoopback(16);
        m_port = m_listener.valid() ? portOf(m_listener) : 0;
        if (m_port == 0) {
            m_error = "cannot listen on 127.0.0.1";
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackHttpServer() { stop(); }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool ready() const { return m_port > 0; }
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }

    // Cuts short the waits of an answer in progress and closes the port: afterwards nothing
    // listens on it.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_listener.close();
    }

private:
    static constexpr long DEFAULT_SLOW_DELAY_MS = 2000;
    static constexpr long DEFAULT_TRICKLE_DELAY_MS = 500;
    static constexpr std::size_t NOT_IMAGE_BYTES = 4096;
    // How long a connection may take to send its request head; the accept loop looks at the
    // stop flag this often.
    static constexpr int REQUEST_WAIT_MS = 2000;
    static constexpr int ACCEPT_POLL_MS = 50;
    static constexpr std::size_t HEAD_LIMIT = 64 * 1024;

    bool stopping() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopping;
    }
    // Waits up to `milliseconds`; false when the server is stopping.
    bool waitUnlessStopping(long milliseconds) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                [this] { return m_stopping; });
    }

    void serve() {
        while (!stopping()) {
            if (m_options.maxRequests > 0 && m_requests >= m_options.maxRequests) {
                // The budget is spent: nothing listens any more, as with the news server.
                m_listener.close();
                return;
            }
            if (!m_listener.readable(ACCEPT_POLL_MS)) {
                continue;
            }
            const LoopbackSocket connection = m_listener.accept();
            if (connection.valid()) {
                answer(connection);
            }
        }
    }

    static std::string percentDecoded(const std::string& text) {
        std::string decoded;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(text[i + 1]) &&
                std::isxdigit(text[i + 2])) {
                decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += text[i];
            }
        }
        return decoded;
    }

    // The regular file inside the root that a request path names; empty for ".", ".." and empty
    // segments, backslashes, NUL bytes and anything whose real path lies outside the root.
    std::filesystem::path resolve(const std::string& path) const {
        namespace fs = std::filesystem;
        if (path.size() < 2 || path[0] != '/' || path.back() == '/' ||
            path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) {
            return {};
        }
        std::stringstream segments(path.substr(1));
        for (std::string segment; std::getline(segments, segment, '/');) {
            if (segment.empty() || segment == "." || segment == "..") {
                return {};
            }
        }
        std::error_code error;
        const fs::path real = fs::canonical(m_root / fs::u8path(path.substr(1)), error);
        const fs::path inside = real.lexically_relative(m_root);
        if (error || inside.empty() || *inside.begin() == ".." || !fs::is_regular_file(real)) {
            return {};
        }
        return real;
    }

    void log(long number, const std::string& method, const std::string& path, int status) {
        if (m_log) {
            m_log << number << ' ' << method << ' ' << path << ' ' << status << '\n';
            m_log.flush();
        }
    }

    static std::string head(int status, const char* reason, const std::string& type,
                            const std::string& extra) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason +
               "\r\nConnection: close\r\nContent-Type: " + type + "\r\n" + extra + "\r\n";
    }
    static void plain(const LoopbackSocket& connection, int status, const char* reason,
                      const std::string& text, const std::string& extra = "") {
        connection.sendAll(head(status, reason, "text/plain; charset=utf-8",
                                extra + "Content-Length: " + std::to_string(text.size()) + "\r\n") +
                           text);
    }
    static std::string contentType(const std::filesystem::path& file) {
        const std::string suffix = file.extension().string();
        if (suffix == ".png") {
            return "image/png";
        }
        if (suffix == ".html" || suffix == ".htm") {
            return "text/html; charset=utf-8";
        }
        return "application/octet-stream";
    }
    static std::string notImageBytes() {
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

    void answer(const LoopbackSocket& connection) {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < HEAD_LIMIT) {
            if (!connection.readable(REQUEST_WAIT_MS)) {
                return;
            }
            const std::string got = connection.receive(4096);
            if (got.empty()) {
                return;
            }
            request += got;
        }
        std::istringstream line(request.substr(0, request.find("\r\n")));
        std::string method, target;
        line >> method >> target;
        const std::string path = percentDecoded(target.substr(0, target.find('?')));
        const long number = ++m_requests;
        const bool withBody = method != "HEAD";
        if (method != "GET" && method != "HEAD") {
            log(number, method, path, 405);
            plain(connection, 405, "Method Not Allowed", "Method not allowed\n");
            return;
        }
        if (number <= m_options.redirectFirst) {
            std::string location = m_options.location;
            const std::string placeholder = "{port}";
            for (std::size_t at; (at = location.find(placeholder)) != std::string::npos;) {
                location.replace(at, placeholder.size(), std::to_string(m_port));
            }
            log(number, method, path, 302);
            plain(connection, 302, "Found", "", "Location: " + location + "\r\n");
            return;
        }
        if (number <= m_options.failFirst || m_options.mode == Mode::ServerError) {
            log(number, method, path, 500);
            plain(connection, 500, "Internal Server Error", "Internal server error\n");
            return;
        }
        std::string content;
        std::string type = "text/html; charset=utf-8";
        if (m_options.mode == Mode::Html200) {
            content =
                "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>News</title></head>\n"
                "<body><p>The news service is being updated. Please come back later.</p></body>"
                "</html>\n";
        } else if (m_options.mode == Mode::NotImage) {
            content = notImageBytes();
            type = "application/octet-stream";
        } else {
            const std::filesystem::path file = resolve(path);
            std::ifstream in(file, std::ios::binary);
            if (m_options.mode == Mode::NotFound || file.empty() || !in) {
                log(number, method, path, 404);
                plain(connection, 404, "Not Found", "Not found\n");
                return;
            }
            content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            type = contentType(file);
        }
        log(number, method, path, 200);
        const std::string length = "Content-Length: " + std::to_string(content.size()) + "\r\n";
        const std::size_t half = content.size() / 2;
        switch (m_options.mode) {
            case Mode::Slow:
                if (!waitUnlessStopping(m_options.delayMs >= 0 ? m_options.delayMs
                                                               : DEFAULT_SLOW_DELAY_MS)) {
                    plain(connection, 503, "Service Unavailable", "Shutting down\n");
                    return;
                }
                break;
            case Mode::Trickle: {
                // The whole body, one byte at a time, announced in full: only a limit on the
                // whole transfer ends it early.
                const long delay =
                    m_options.delayMs >= 0 ? m_options.delayMs : DEFAULT_TRICKLE_DELAY_MS;
                if (!connection.sendAll(head(200, "OK", type, length))) {
                    return;
                }
                for (std::size_t i = 0; withBody && i < content.size(); ++i) {
                    if ((i > 0 && !waitUnlessStopping(delay)) ||
                        !connection.sendAll(content.substr(i, 1))) {
                        return;
                    }
                }
                return;
            }
            case Mode::TruncatedPng:
                // The full length announced, half the body sent, then the connection dropped.
                connection.sendAll(head(200, "OK", type, length) + content.substr(0, half));
                return;
            case Mode::CloseMidBody: {
                // Chunks without the final one: no length is ever announced.
                std::ostringstream chunk;
                chunk << std::hex << half << "\r\n" << content.substr(0, half) << "\r\n";
                connection.sendAll(head(200, "OK", type, "Transfer-Encoding: chunked\r\n") +
                                   chunk.str());
                return;
            }
            default:
                break;
        }
        connection.sendAll(head(200, "OK", type, length) + (withBody ? content : ""));
    }

    Options m_options;
    std::filesystem::path m_root;
    std::ofstream m_log;
    LoopbackSocket m_listener;
    int m_port = 0;
    std::string m_error;
    long m_requests = 0;  // touched by the server's thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace engine_test
