// news-server: serves the demo site (banner, news page, stand-in pages) on the loopback address,
// with fault modes on its command line so that the HTTP client can be tested against real
// transfers that fail in chosen ways.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "NewsServerPort.h"
#include "Platform.h"
#include "news_server/ServeRules.h"

namespace {

using news_server::Answer;
using news_server::Delivery;
using news_server::Options;

const int DEFAULT_PORT = NEWS_SERVER_PORT;

std::string refuseNonLoopback(const std::string& address) {
    if (news_server::isLoopbackAddress(address)) {
        return "";
    }
    return "refusing to listen on " + address + ": only loopback addresses are accepted";
}

class NewsServer {
public:
    explicit NewsServer(const Options& options) : m_rules(options) {}

    bool open(std::string* error) {
        if (!m_rules.open(error) || !m_log.open(options().logPath, error)) {
            return false;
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
        if (options().port == 0) {
            m_port = m_server.bind_to_any_port(options().bind);
        } else {
            m_port = m_server.bind_to_port(options().bind, options().port) ? options().port : -1;
        }
        if (m_port <= 0) {
            *error = "cannot listen on " + options().bind + ":" + std::to_string(options().port) +
                     " (port busy or address unavailable)";
            return false;
        }
        return true;
    }

    int port() const { return m_port; }

    // Serves until stop(); returns false when the listening loop failed.
    bool run() {
        const bool served = m_server.listen_after_bind();
        m_loopEnded = true;
        return served;
    }

    // Stops accepting connections; requests in progress are answered in full. httplib's stop
    // does nothing before listen_after_bind has marked the server running, so a stop that comes
    // earlier (a signal the moment "listening" is printed) first waits for that mark, or for
    // run() to have returned: it is never lost.
    void stopListening() {
        while (!m_server.is_running() && !m_loopEnded) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_server.stop();
    }

    // Also cuts short the waits of the slow mode (on a termination signal).
    void stop() {
        m_stop.raise();
        stopListening();
    }

    // True once the request budget is spent: the controller then stops the server.
    bool budgetSpent() const { return m_rules.budgetSpent(m_requests.load()); }

private:
    const Options& options() const { return m_rules.options(); }

    void handle(const httplib::Request& request, httplib::Response& response) {
        const long number = ++m_requests;
        Answer answer = m_rules.answer(number, request.method, request.path, m_port);
        m_log.write(number, request.method, request.path, answer.status);
        if (!answer.location.empty()) {
            response.set_redirect(answer.location, answer.status);
            return;
        }
        news_server::waitOutDelay(&answer, m_stop);
        response.status = answer.status;
        switch (answer.delivery) {
            case Delivery::Whole:
            case Delivery::AfterDelay:
                break;
            case Delivery::Trickle: {
                auto body = std::make_shared<std::string>(std::move(answer.body));
                const long delay = answer.delayMs;
                response.set_content_provider(
                    body->size(), answer.contentType,
                    [this, body, delay](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        if (offset > 0 && !m_stop.waitUnlessRaised(delay)) {
                            return false;
                        }
                        sink.write(body->data() + offset, 1);
                        return true;
                    });
                return;
            }
            case Delivery::HalfThenClose:
            case Delivery::HalfChunkedThenClose: {
                auto body = std::make_shared<std::string>(std::move(answer.body));
                const std::size_t part = body->size() / 2;
                const auto firstHalf = [body, part](std::size_t offset, httplib::DataSink& sink) {
                    if (offset < part) {
                        sink.write(body->data() + offset, part - offset);
                        return true;
                    }
                    return false;
                };
                if (answer.delivery == Delivery::HalfThenClose) {
                    response.set_content_provider(
                        body->size(), answer.contentType,
                        [firstHalf](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                            return firstHalf(offset, sink);
                        });
                } else {
                    response.set_chunked_content_provider(answer.contentType, firstHalf);
                }
                return;
            }
        }
        response.set_content(answer.body, answer.contentType);
    }

    news_server::ServeRules m_rules;
    news_server::RequestLog m_log;
    httplib::Server m_server;
    int m_port = -1;
    std::atomic<long> m_requests{0};
    std::atomic<bool> m_loopEnded{false};
    news_server::StopFlag m_stop;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    options.port = DEFAULT_PORT;
    const std::string optionError = news_server::parseOptions(
        std::vector<std::string>(argv + 1, argv + argc), refuseNonLoopback, &options);
    if (!optionError.empty()) {
        std::fprintf(stderr, "news-server: %s\n%s", optionError.c_str(), news_server::USAGE);
        return 2;
    }
    if (options.help) {
        std::fputs(news_server::USAGE, stdout);
        return 0;
    }

    // Requests to stop are taken by the controller thread below, never by a handler.
    news_server::holdStopRequests();

    NewsServer server(options);
    std::string error;
    if (!server.open(&error)) {
        std::fprintf(stderr, "news-server: %s\n", error.c_str());
        return 1;
    }

    std::atomic<bool> finished{false};
    std::thread controller([&] {
        const auto started = std::chrono::steady_clock::now();
        const long tickMs = 50;
        while (!finished) {
            if (news_server::awaitStopRequest(tickMs) ||
                (options.maxSeconds > 0 && std::chrono::steady_clock::now() - started >=
                                               std::chrono::seconds(options.maxSeconds))) {
                server.stop();
                return;
            }
            if (server.budgetSpent()) {
                server.stopListening();
                // A signal during the last answers still cuts them short.
                while (!finished) {
                    if (news_server::awaitStopRequest(tickMs)) {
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
