// A network of the test process's own with only a loopback (Linux network namespaces).
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace engine_test {

// Whether this process has moved into a private network namespace (EnterPrivateNetwork).
inline bool& InPrivateNetwork() {
    static bool moved = false;
    return moved;
}

inline bool WriteProcFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Moves this process into a new network namespace with its loopback up; the programs it starts
// from then on share it. Without the right to do so directly, a user namespace that maps this
// user onto itself gives that right. Empty on success, otherwise what failed.
inline std::string EnterPrivateNetwork() {
    if (unshare(CLONE_NEWNET) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            return std::string("cannot enter a private network namespace: ") + std::strerror(errno);
        }
        if (!WriteProcFile("/proc/self/uid_map",
                           std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !WriteProcFile("/proc/self/setgroups", "deny") ||
            !WriteProcFile("/proc/self/gid_map",
                           std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
            return std::string("cannot map the user into the private network namespace: ") +
                   std::strerror(errno);
        }
    }
    InPrivateNetwork() = true;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return std::string("no socket in the private network namespace: ") + std::strerror(errno);
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    const int error = errno;
    close(fd);
    if (!up) {
        return std::string("cannot bring up the loopback of the private network namespace: ") +
               std::strerror(error);
    }
    return "";
}

}  // namespace engine_test
