#pragma once
// The part of vx_socket_connect both socket layers share: the host's addresses tried in the
// resolver's order, each within what is left of the time limit. Included by vx_socket.cpp and
// vx_socket_win.cpp after their platform's socket headers (addrinfo, sockaddr_in, htons), so it
// names no header of either.

#include <atomic>
#include <chrono>
#include <cstring>

// Resolves host and tries each TCP address with port set through open (family -> socket, or -1
// to skip the address), connect (socket, address, its length, milliseconds left or 0 for no
// limit -> true once connected) and close (the socket of a failed try); no further address is
// tried once cancel (not owned, may be null) is true. Returns 0 with the connected socket in
// *sock_out, or -1 with *sock_out -1 (null arguments, a name that does not resolve, no address
// that connects in time, a cancel).
template <typename Open, typename Connect, typename Close>
int vxConnectEachAddress(int *sock_out, const char *host, unsigned short port, int timeout_ms,
                         const std::atomic<bool> *cancel, Open open, Connect connect, Close close)
{
    if (!sock_out || !host)
        return -1;
    *sock_out = -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *answers = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &answers) != 0 || !answers)
        return -1;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    int result = -1;
    for (addrinfo *a = answers; a; a = a->ai_next) {
        sockaddr_storage addr{};
        int len;
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            len = sizeof(sockaddr_in);
            std::memcpy(&addr, a->ai_addr, sizeof(sockaddr_in));
            reinterpret_cast<sockaddr_in *>(&addr)->sin_port = htons(port);
        } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
            len = sizeof(sockaddr_in6);
            std::memcpy(&addr, a->ai_addr, sizeof(sockaddr_in6));
            reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port = htons(port);
        } else {
            continue;
        }
        if (cancel && cancel->load())
            break;
        int ms = 0;
        if (timeout_ms > 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            ms = static_cast<int>(left.count());
        }
        const int sock = open(a->ai_family);
        if (sock < 0)
            continue;
        if (connect(sock, reinterpret_cast<const sockaddr *>(&addr), len, ms)) {
            *sock_out = sock;
            result = 0;
            break;
        }
        close(sock);
    }
    freeaddrinfo(answers);
    return result;
}
