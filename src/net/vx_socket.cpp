/*
 * Runs TCP client connections on POSIX descriptors. Connecting hands vxConnectEachAddress three
 * callbacks: one opens a socket, one connects it through connectOne, one closes it. Given a
 * timeout, connectOne makes the socket non-blocking, waits through vx_socket_wait_cancellable and
 * then restores blocking mode, so later sends and receives may block. Results and failures travel
 * as return values, and waits, sends and receives interrupted by a signal are repeated here rather
 * than reported to the caller.
 */
#include "net/vx_socket.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/vx_connectloop.h"

int vx_net_startup()
{
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

int vx_net_cleanup()
{
    return 0;
}

int vx_socket_wait(int sock, int ms, int flags)
{
    if (sock < 0)
        return -1;
    pollfd p{};
    p.fd = sock;
    if (flags & VX_WAIT_READ)
        p.events |= POLLIN;
    if (flags & VX_WAIT_WRITE)
        p.events |= POLLOUT;
    // poll rather than select: a descriptor number above FD_SETSIZE would overrun an fd_set.
    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, so that repeated signals cannot stretch the wait beyond ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    int timeout = ms < 0 ? -1 : ms;
    for (;;) {
        int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR) {
            if (ms >= 0) {
                auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                // A 200 ms wait interrupted after 150 ms polls for the remaining 50. Once the
                // deadline has passed the timeout is 0, which checks the socket a last time
                // without waiting. An unlimited wait keeps its -1.
                timeout = left.count() > 0 ? static_cast<int>(left.count()) : 0;
            }
            continue;
        }
        if (r < 0)
            return -1;
        if (r == 0)
            return 0;
        break;
    }
    int result = 0;
    // A closed peer (POLLHUP) makes the socket readable: the next receive returns 0.
    if ((flags & VX_WAIT_READ) && (p.revents & (POLLIN | POLLHUP)))
        result |= VX_WAIT_READ;
    if ((flags & VX_WAIT_WRITE) && (p.revents & POLLOUT))
        result |= VX_WAIT_WRITE;
    if ((flags & VX_WAIT_ERROR) && (p.revents & (POLLERR | POLLNVAL)))
        result |= VX_WAIT_ERROR;
    // An error or hang-up that matches no requested flag must not look like the 0 of a time-out.
    // Waiting for VX_WAIT_WRITE alone and getting just POLLERR therefore gives -1.
    if (result == 0 && (p.revents & (POLLERR | POLLNVAL | POLLHUP)))
        return -1;
    return result;
}

static bool setNonBlocking(int sock, bool on)
{
    int fl = fcntl(sock, F_GETFL, 0);
    if (fl < 0)
        return false;
    // Changes the one bit in the flags just read, so the descriptor's other status flags survive.
    fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return fcntl(sock, F_SETFL, fl) == 0;
}

// Connects sock to addr within ms (0 or less: blocking); true on success.
static bool connectOne(int sock, const sockaddr *addr, socklen_t len, int ms,
                       const std::atomic<bool> *cancel)
{
    if (ms <= 0) {
        int r;
        do {
            r = ::connect(sock, addr, len);
        } while (r != 0 && errno == EINTR);
        return r == 0;
    }
    if (!setNonBlocking(sock, true))
        return false;
    if (::connect(sock, addr, len) != 0) {
        // With either code the connection attempt goes on in the background, so its end is waited
        // for instead of calling connect again.
        if (errno != EINPROGRESS && errno != EINTR)
            return false;
        // Only writable without an error counts. A refused connection usually reports both, 2 + 4
        // = 6, and fails here, as do a time-out (0), a failed wait (-1) and a cancel (-2).
        if (vx_socket_wait_cancellable(sock, ms, VX_WAIT_WRITE | VX_WAIT_ERROR, cancel)
            != VX_WAIT_WRITE)
            return false;
        // Writable means only that the attempt has ended; SO_ERROR tells whether it succeeded.
        int err = 0;
        socklen_t elen = sizeof err;
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &elen) != 0 || err != 0)
            return false;
    }
    return setNonBlocking(sock, false);
}

int vx_socket_connect(int *sock_out, const char *host, unsigned short port, int timeout_ms)
{
    return vx_socket_connect_cancellable(sock_out, host, port, timeout_ms, nullptr);
}

int vx_socket_connect_cancellable(int *sock_out, const char *host, unsigned short port,
                                  int timeout_ms, const std::atomic<bool> *cancel)
{
    return vxConnectEachAddress(
        sock_out, host, port, timeout_ms, cancel,
        [](int family) { return ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); },
        [cancel](int sock, const sockaddr *addr, int len, int ms) {
            return connectOne(sock, addr, static_cast<socklen_t>(len), ms, cancel);
        },
        [](int sock) { vx_socket_close(sock); });
}

long vx_socket_send_all(int sock, const void *data, unsigned long length)
{
    if (length == 0)
        return 0;
    const char *p = static_cast<const char *>(data);
    unsigned long sent = 0;
    while (sent < length) {
        ssize_t r = ::send(sock, p + sent, length - sent, MSG_NOSIGNAL);
        if (r <= 0) {
            if (r < 0 && errno == EINTR)
                continue;
            // Bytes accepted by earlier rounds are not reported, so after a failure the caller
            // cannot tell how much of data went out.
            return r < 0 ? -1 : 0;
        }
        sent += static_cast<unsigned long>(r);
    }
    return sent > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(sent);
}

long vx_socket_send_some(int sock, const void *data, unsigned long length)
{
    if (length == 0)
        return 0;
    for (;;) {
        // MSG_DONTWAIT applies to this call alone and leaves the socket's blocking mode as it was.
        // MSG_NOSIGNAL turns a write to a closed peer into an error return.
        const ssize_t r = ::send(sock, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0)
            return static_cast<long>(r);
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

long vx_socket_recv(int sock, void *data, unsigned long capacity)
{
    for (;;) {
        ssize_t r = ::recv(sock, data, capacity, 0);
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 ? -1 : static_cast<long>(r);
    }
}

void vx_socket_close(int sock)
{
    // Linux releases the descriptor even when close is interrupted, so it is never retried.
    if (sock >= 0)
        ::close(sock);
}
