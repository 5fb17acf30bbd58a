// TCP sockets on the loopback address for tests, the same on Winsock and posix: a listening socket
// on a port the kernel picks, connections, and how many connections to a port are still being
// set up (the system's own table of TCP connections). The system headers stay in
// LoopbackSockets.cpp, so that Windows' own declarations never meet the engine's Win32-shaped ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine_test {

// A socket as the system gives it (a SOCKET on Winsock, a descriptor on posix).
using NativeSocket = std::uintptr_t;

// One socket, closed when this object goes.
class LoopbackSocket {
public:
    LoopbackSocket();
    explicit LoopbackSocket(NativeSocket socket) : m_socket(socket) {}
    ~LoopbackSocket() { close(); }
    LoopbackSocket(LoopbackSocket&& other) noexcept : m_socket(other.m_socket) {
        other.m_socket = none();
    }
    LoopbackSocket& operator=(LoopbackSocket&& other) noexcept {
        if (this != &other) {
            close();
            m_socket = other.m_socket;
            other.m_socket = none();
        }
        return *this;
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    // The value of no socket.
    static NativeSocket none();
    bool valid() const { return m_socket != none(); }
    NativeSocket native() const { return m_socket; }
    void close();
    // Waits up to `milliseconds` for something to read (or a connection to accept).
    bool readable(int milliseconds) const;
    // The next connection of a listening socket; invalid when there is none.
    LoopbackSocket accept() const;
    // Sends all of `bytes`; false when the peer has gone.
    bool sendAll(const std::string& bytes) const;
    // Up to `limit` bytes; empty at the end of the stream or on an error.
    std::string receive(std::size_t limit) const;

private:
    NativeSocket m_socket;
};

// A socket listening on 127.0.0.1 on a port the kernel picks (portOf tells which), with an
// accept queue of `backlog`; invalid when that fails.
LoopbackSocket listenOnLoopback(int backlog);
// The local port of a bound socket; 0 when it has none.
std::uint16_t portOf(const LoopbackSocket& socket);
// Starts a connection to 127.0.0.1:`port` without waiting for it to be set up.
LoopbackSocket connectWithoutWaiting(std::uint16_t port);
// How many TCP connections of this machine (of this network namespace on Linux) are still
// connecting (SYN sent, no answer yet) to 127.0.0.1:`port`.
std::size_t connectingTo(std::uint16_t port);

}  // namespace engine_test
