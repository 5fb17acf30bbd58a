// The back-off of the news download's retries.
#include "news/NewsRetry.h"

#include <algorithm>
#include <chrono>

// Schedule counts a failure and stores one address with its due time, replacing any still pending;
// TakeDue, called repeatedly, hands it out once when that time has come.
double NewsRetryWait(unsigned failures) {
    if (failures <= 1) {
        return 0.0;
    }
    double wait = NEWS_RETRY_FIRST_WAIT_SECONDS;
    // Failure 2 gets the first wait, 3 twice it, 4 four times it, up to the longest; stopping
    // there keeps a huge count from looping on.
    for (unsigned i = 2; i < failures && wait < NEWS_RETRY_LONGEST_WAIT_SECONDS; ++i) {
        wait *= 2.0;
    }
    return std::min(wait, NEWS_RETRY_LONGEST_WAIT_SECONDS);
}

NEWS_RETRY::NEWS_RETRY() : m_random(std::random_device{}()) {
    m_clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    m_jitter = [this] { return std::uniform_real_distribution<double>(0.0, 1.0)(m_random); };
}

double NEWS_RETRY::Schedule(const std::string& url) {
    ++m_failures;
    const double jitter = std::clamp(m_jitter(), 0.0, 1.0);
    // Jitter is applied after the cap, so the result can exceed the longest wait by up to the
    // jitter share.
    const double wait = NewsRetryWait(m_failures) * (1.0 + NEWS_RETRY_JITTER_SHARE * jitter);
    m_url = url;
    m_dueAt = m_clock() + wait;
    m_waiting = true;
    return wait;
}

bool NEWS_RETRY::TakeDue(std::string* url) {
    if (!m_waiting || m_clock() < m_dueAt) {
        return false;
    }
    m_waiting = false;
    *url = m_url;
    return true;
}
