// An HTTP server inside the test process, on a loopback port the kernel picks, that serves the
// files of a folder and fails in chosen ways: the demo news server's options and answers (its
// rules in news_server/ServeRules.h, see also TestNewsServer.h) for test programs that cannot
// start that server. One request per connection, answered one after the other on the server's
// own thread, each logged as the news server logs it.
#pragma once

#include <cctype>
#include <cstddef>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/LoopbackSockets.h"
#include "news_server/ServeRules.h"

namespace engine_test {

class LoopbackHttpServer {
public:
    using Options = news_server::Options;

    // Takes the news server's command-line options, with the same checks; of --port and --bind
    // only the kernel's pick on 127.0.0.1 can be served, and --max-seconds needs nothing here.
    // Empty when they are usable, else what is wrong.
    static std::string parse(const std::vector<std::string>& args, Options* options) {
        options->port = 0;
        const std::string error = news_server::parseOptions(
            args,
            [](const std::string& address) {
                return address == "127.0.0.1" ? std::string()
                                              : "only 127.0.0.1 is served, not " + address;
            },
            options);
        if (!error.empty()) {
            return error;
        }
        if (options->help) {
            return "--help is answered by the news-server program only";
        }
        if (options->port != 0) {
            return "only a port the kernel picks (0) is served";
        }
        return "";
    }

    explicit LoopbackHttpServer(const Options& options) : m_rules(options) {
        if (!m_rules.open(&m_error) || !m_log.open(options.logPath, &m_error)) {
            return;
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
        m_stop.raise();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        m_listener.close();
    }

private:
    // How long a connection may take to send its request head; the accept loop looks at the
    // stop flag this often.
    static constexpr int REQUEST_WAIT_MS = 2000;
    static constexpr int ACCEPT_POLL_MS = 50;
    static constexpr std::size_t HEAD_LIMIT = 64 * 1024;

    void serve() {
        while (!m_stop.raised()) {
            if (m_rules.budgetSpent(m_requests)) {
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

    static const char* reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 302:
                return "Found";
            case 404:
                return "Not Found";
            case 405:
                return "Method Not Allowed";
            case 500:
                return "Internal Server Error";
            case 503:
                return "Service Unavailable";
            default:
                return "Unknown";
        }
    }
    static std::string head(const news_server::Answer& answer, const std::string& extra) {
        return "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) +
               "\r\nConnection: close\r\nContent-Type: " + answer.contentType + "\r\n" +
               (answer.location.empty() ? "" : "Location: " + answer.location + "\r\n") + extra +
               "\r\n";
    }
    static std::string lengthOf(const news_server::Answer& answer) {
        return "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    }

    void answer(const LoopbackSocket& connection) {
        using news_server::Delivery;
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
        news_server::Answer answer = m_rules.answer(number, method, path, m_port);
        m_log.write(number, method, path, answer.status);
        const bool withBody = method != "HEAD";
        const std::size_t half = answer.body.size() / 2;
        news_server::waitOutDelay(&answer, m_stop);
        switch (answer.delivery) {
            case Delivery::Whole:
            case Delivery::AfterDelay:
                break;
            case Delivery::Trickle:
                if (!connection.sendAll(head(answer, lengthOf(answer)))) {
                    return;
                }
                for (std::size_t i = 0; withBody && i < answer.body.size(); ++i) {
                    if ((i > 0 && !m_stop.waitUnlessRaised(answer.delayMs)) ||
                        !connection.sendAll(answer.body.substr(i, 1))) {
                        return;
                    }
                }
                return;
            case Delivery::HalfThenClose:
                connection.sendAll(head(answer, lengthOf(answer)) + answer.body.substr(0, half));
                return;
            case Delivery::HalfChunkedThenClose: {
                std::ostringstream chunk;
                chunk << std::hex << half << "\r\n" << answer.body.substr(0, half) << "\r\n";
                connection.sendAll(head(answer, "Transfer-Encoding: chunked\r\n") + chunk.str());
                return;
            }
        }
        connection.sendAll(head(answer, lengthOf(answer)) + (withBody ? answer.body : ""));
    }

    news_server::ServeRules m_rules;
    news_server::RequestLog m_log;
    LoopbackSocket m_listener;
    int m_port = 0;
    std::string m_error;
    long m_requests = 0;  // touched by the server's thread only
    news_server::StopFlag m_stop;
    std::thread m_thread;
};

}  // namespace engine_test
