// The choice of monitor, as a plain function of the list the platform reports.
#include "engine/platform/Monitors.h"

namespace cc {

int ChooseMonitor(const std::vector<MONITOR>& monitors, int requested) {
    const int count = static_cast<int>(monitors.size());
    if (requested >= 0) {
        return requested < count ? requested : -1;
    }
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            return i;
        }
    }
    return count > 0 ? 0 : -1;
}

std::string DescribeMonitors(const std::vector<MONITOR>& monitors) {
    std::string text;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const MONITOR& monitor = monitors[i];
        auto signedNumber = [](int value) {
            return (value < 0 ? "-" : "+") + std::to_string(value < 0 ? -value : value);
        };
        text += std::to_string(i) + ": " + (monitor.name.empty() ? "monitor" : monitor.name) + " " +
                std::to_string(monitor.width) + "x" + std::to_string(monitor.height) +
                signedNumber(monitor.x) + signedNumber(monitor.y) +
                (monitor.primary ? " (primary)" : "") + "\n";
    }
    return text;
}

}  // namespace cc
