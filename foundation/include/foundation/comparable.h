// Comparison mix-ins: a class derives from one of these to get operators defined in terms of the
// ones it writes itself, so the two can never disagree.
#pragma once

// Supplies `a != b` as `!(a == b)` for X, which must define equality for two const X.
// Empty, no virtual functions: it costs nothing in size (empty-base optimisation).
template <typename X>
class NOT_EQUAL_COMPARABLE {
public:
    friend bool operator!=(const X& first, const X& second) { return !(first == second); }

protected:
    NOT_EQUAL_COMPARABLE() = default;
    ~NOT_EQUAL_COMPARABLE() = default;
};
