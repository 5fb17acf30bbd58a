// When the news download tries again after a failure: every failure leads to exactly one new
// attempt at the same address; the first starts at once, each following one waits twice as long
// as the one before, from 0.5 s up to 30 s, plus up to 10 % random jitter, so that a missing
// server is neither hammered nor flooded with log lines.
#pragma once

#include <functional>
#include <random>
#include <string>

constexpr double NEWS_RETRY_FIRST_WAIT_SECONDS = 0.5;
constexpr double NEWS_RETRY_LONGEST_WAIT_SECONDS = 30.0;
// The largest share of the wait added at random.
constexpr double NEWS_RETRY_JITTER_SHARE = 0.1;

// The wait without jitter before the new attempt that follows failure number `failures`
// (1 for the first failure): 0, 0.5, 1, 2, 4 ... 30, 30 ...
double NewsRetryWait(unsigned failures);

class NEWS_RETRY {
public:
    typedef std::function<double()> Clock;   // seconds, never going back
    typedef std::function<double()> Jitter;  // a fraction in [0, 1)

    // The steady clock and a uniform random jitter.
    NEWS_RETRY();
    NEWS_RETRY(const NEWS_RETRY&) = delete;
    NEWS_RETRY& operator=(const NEWS_RETRY&) = delete;
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetJitter(Jitter jitter) { m_jitter = std::move(jitter); }

    // Records a failure of the attempt at `url`: its new attempt is due after the wait above
    // (jitter included), which is returned. Replaces a retry still waiting.
    double Schedule(const std::string& url);
    // True once, with the address, when the waiting attempt is due.
    bool TakeDue(std::string* url);
    bool Waiting() const { return m_waiting; }
    unsigned Failures() const { return m_failures; }

private:
    Clock m_clock;
    Jitter m_jitter;
    std::minstd_rand m_random;
    unsigned m_failures = 0;
    bool m_waiting = false;
    double m_dueAt = 0.0;
    std::string m_url;
};
