// The loopback sockets of the tests (LoopbackSockets.h) on Winsock and on posix sockets.
#include "engine/testing/LoopbackSockets.h"

#include <cstdio>
#include <sstream>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
// iphlpapi.h needs the types of winsock2.h first.
#include <iphlpapi.h>
#else
#include <fstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace engine_test {

namespace {

#ifdef _WIN32
using SystemSocket = SOCKET;
// Winsock handles are unsigned, so a failed call is recognised by INVALID_SOCKET and not by a
// negative number.
const SystemSocket NO_SOCKET = INVALID_SOCKET;
const int SEND_FLAGS = 0;
// Winsock is started once per test program and left running until it exits.
bool startSockets() {
    // The static runs the start-up on the first call and keeps its result, so a failed start is
    // remembered too and not tried again.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}
#else
using SystemSocket = int;
const SystemSocket NO_SOCKET = -1;
// Without this flag, sending to a peer that has closed its end would raise SIGPIPE and kill the
// test program; with it, send reports an error and sendAll returns false.
const int SEND_FLAGS = MSG_NOSIGNAL;
bool startSockets() {
    return true;
}
#endif

SystemSocket raw(NativeSocket socket) {
    return static_cast<SystemSocket>(socket);
}
NativeSocket wrapped(SystemSocket socket) {
    return static_cast<NativeSocket>(socket);
}

// Address and port are stored in network byte order. Port 0, as listenOnLoopback passes it, lets
// bind pick a free port.
sockaddr_in loopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

LoopbackSocket::LoopbackSocket() : m_socket(none()) {}

NativeSocket LoopbackSocket::none() {
    return wrapped(NO_SOCKET);
}

void LoopbackSocket::close() {
    if (valid()) {
#ifdef _WIN32
        ::closesocket(raw(m_socket));
#else
        ::close(raw(m_socket));
#endif
        // The system may hand the same number to the next socket, so a kept handle could make a
        // second close hit a stranger.
        m_socket = none();
    }
}

// Time-out and error both give false. A listener counts as readable once a connection waits to be
// accepted, and a connection also once its peer has closed.
bool LoopbackSocket::readable(int milliseconds) const {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(raw(m_socket), &set);
    // Split into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return ::select(static_cast<int>(raw(m_socket)) + 1, &set, nullptr, nullptr, &wait) > 0;
}

// Blocks on a blocking listener until somebody connects; asking readable first bounds the wait. A
// failed accept gives an empty socket.
LoopbackSocket LoopbackSocket::accept() const {
    const SystemSocket connection = ::accept(raw(m_socket), nullptr, nullptr);
    return connection == NO_SOCKET ? LoopbackSocket() : LoopbackSocket(wrapped(connection));
}

bool LoopbackSocket::sendAll(const std::string& bytes) const {
    std::size_t sent = 0;
    // One send may take just part of the bytes: if 4 of 10 go out, the next turn starts at offset
    // 4. An empty string succeeds without a send.
    while (sent < bytes.size()) {
        const auto got = ::send(raw(m_socket), bytes.data() + sent,
                                static_cast<int>(bytes.size() - sent), SEND_FLAGS);
        if (got <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(got);
    }
    return true;
}

// Makes a single recv, so the result may be shorter than what the peer sent. A closed connection
// and an error both come back as an empty string.
std::string LoopbackSocket::receive(std::size_t limit) const {
    std::string buffer(limit, '\0');
    const auto got = ::recv(raw(m_socket), &buffer[0], static_cast<int>(limit), 0);
    buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return buffer;
}

LoopbackSocket listenOnLoopback(int backlog) {
    if (!startSockets()) {
        return LoopbackSocket();
    }
    LoopbackSocket listener(wrapped(::socket(AF_INET, SOCK_STREAM, 0)));
    sockaddr_in address = loopbackAddress(0);
    if (!listener.valid() ||
        ::bind(raw(listener.native()), reinterpret_cast<sockaddr*>(&address), sizeof(address)) !=
            0 ||
        ::listen(raw(listener.native()), backlog) != 0) {
        return LoopbackSocket();
    }
    return listener;
}

// Tells which port the system picked for a listener; 0 means the question failed.
std::uint16_t portOf(const LoopbackSocket& socket) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(raw(socket.native()), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

// The socket is made non-blocking before connect, which would otherwise wait for the handshake.
// The result of connect goes unread, since an attempt still under way is reported as an error too.
LoopbackSocket connectWithoutWaiting(std::uint16_t port) {
    if (!startSockets()) {
        return LoopbackSocket();
    }
    LoopbackSocket socket(wrapped(::socket(AF_INET, SOCK_STREAM, 0)));
    if (!socket.valid()) {
        return socket;
    }
#ifdef _WIN32
    u_long nonBlocking = 1;
    ::ioctlsocket(raw(socket.native()), FIONBIO, &nonBlocking);
#else
    ::fcntl(raw(socket.native()), F_SETFL, ::fcntl(raw(socket.native()), F_GETFL) | O_NONBLOCK);
#endif
    const sockaddr_in address = loopbackAddress(port);
    ::connect(raw(socket.native()), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return socket;
}

std::size_t connectingTo(std::uint16_t port) {
    std::size_t count = 0;
#ifdef _WIN32
    ULONG size = 0;
    ::GetTcpTable(nullptr, &size, FALSE);
    // The first call just asked for the size; the extra room allows for connections that appear
    // before the second call.
    std::vector<unsigned char> buffer(size + sizeof(MIB_TCPTABLE));
    size = static_cast<ULONG>(buffer.size());
    auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
    if (::GetTcpTable(table, &size, FALSE) != NO_ERROR) {
        return 0;
    }
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW& row = table->table[i];
        count += row.dwState == MIB_TCP_STATE_SYN_SENT &&
                         ntohl(row.dwRemoteAddr) == INADDR_LOOPBACK &&
                         ntohs(static_cast<u_short>(row.dwRemotePort)) == port
                     ? 1
                     : 0;
    }
#else
    std::ifstream in("/proc/self/net/tcp");
    std::string line;
    std::getline(in, line);  // the heading
    char wanted[32];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", port);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 02 is SYN_SENT, the same state the Windows branch counts.
        count += remote == wanted && state == "02" ? 1 : 0;
    }
#endif
    return count;
}

}  // namespace engine_test
