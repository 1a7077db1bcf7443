// The socket layer on Windows Sockets 2. Socket handles are kernel handles, whose significant
// bits fit in 32 (64-bit Windows shares handles with 32-bit processes), so they travel as int
// like POSIX descriptors; INVALID_SOCKET becomes -1.
#include "net/vx_socket.h"

// winsock2.h before windows.h, which would otherwise bring in the older winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <climits>

#include "net/vx_connectloop.h"

static SOCKET handleOf(int sock)
{
    return static_cast<SOCKET>(static_cast<unsigned>(sock));
}

int vx_net_startup()
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
}

int vx_net_cleanup()
{
    return WSACleanup();
}

int vx_socket_wait(int sock, int ms, int flags)
{
    if (sock < 0)
        return -1;
    const SOCKET s = handleOf(sock);
    // A Windows fd_set is a list of handles, so any handle value fits in it.
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    if (flags & VX_WAIT_READ)
        FD_SET(s, &readable);
    if (flags & VX_WAIT_WRITE)
        FD_SET(s, &writable);
    // A failed non-blocking connect shows in the exception set, never as writable.
    FD_SET(s, &failed);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int r = select(0, &readable, &writable, &failed, ms < 0 ? nullptr : &tv);
    if (r == SOCKET_ERROR)
        return -1;
    if (r == 0)
        return 0;
    int result = 0;
    if ((flags & VX_WAIT_READ) && FD_ISSET(s, &readable))
        result |= VX_WAIT_READ;
    if ((flags & VX_WAIT_WRITE) && FD_ISSET(s, &writable))
        result |= VX_WAIT_WRITE;
    if ((flags & VX_WAIT_ERROR) && FD_ISSET(s, &failed))
        result |= VX_WAIT_ERROR;
    if (result == 0)
        return -1; // only an error condition nobody asked about: waiting cannot succeed
    return result;
}

static bool setNonBlocking(SOCKET s, bool on)
{
    u_long mode = on ? 1 : 0;
    return ioctlsocket(s, FIONBIO, &mode) == 0;
}

// Connects s to addr within ms (0 or less: blocking); true on success.
static bool connectOne(SOCKET s, int sock, const sockaddr *addr, int len, int ms,
                       const std::atomic<bool> *cancel)
{
    if (ms <= 0)
        return connect(s, addr, len) == 0;
    if (!setNonBlocking(s, true))
        return false;
    if (connect(s, addr, len) != 0) {
        if (WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        if (vx_socket_wait_cancellable(sock, ms, VX_WAIT_WRITE | VX_WAIT_ERROR, cancel)
            != VX_WAIT_WRITE)
            return false;
        int err = 0;
        int elen = sizeof err;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&err), &elen) != 0
            || err != 0)
            return false;
    }
    return setNonBlocking(s, false);
}

int vx_socket_connect(int *sock_out, const char *host, unsigned short port, int timeout_ms)
{
    return vx_socket_connect_cancellable(sock_out, host, port, timeout_ms, nullptr);
}

int vx_socket_connect_cancellable(int *sock_out, const char *host, unsigned short port,
                                  int timeout_ms, const std::atomic<bool> *cancel)
{
    const auto open = [](int family) {
        const SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return -1;
        if (static_cast<unsigned long long>(s) > static_cast<unsigned long long>(INT_MAX)) {
            closesocket(s);
            return -1;
        }
        // Keep the handle out of child processes, as SOCK_CLOEXEC does on POSIX.
        SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
        return static_cast<int>(s);
    };
    return vxConnectEachAddress(
        sock_out, host, port, timeout_ms, cancel, open,
        [cancel](int sock, const sockaddr *addr, int len, int ms) {
            return connectOne(handleOf(sock), sock, addr, len, ms, cancel);
        },
        [](int sock) { vx_socket_close(sock); });
}

long vx_socket_send_all(int sock, const void *data, unsigned long length)
{
    if (length == 0)
        return 0;
    const SOCKET s = handleOf(sock);
    const char *p = static_cast<const char *>(data);
    unsigned long sent = 0;
    while (sent < length) {
        const unsigned long rest = length - sent;
        const int chunk =
            rest > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(rest);
        const int r = send(s, p + sent, chunk, 0);
        if (r <= 0) {
            if (r == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) {
                Sleep(1);
                continue;
            }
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
    const SOCKET s = handleOf(sock);
    const int chunk =
        length > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(length);
    // Windows has no per-call "don't wait" flag: the socket is non-blocking for this one send.
    if (!setNonBlocking(s, true))
        return -1;
    const int r = send(s, static_cast<const char *>(data), chunk, 0);
    const int err = r == SOCKET_ERROR ? WSAGetLastError() : 0;
    setNonBlocking(s, false);
    if (r != SOCKET_ERROR)
        return r;
    return err == WSAEWOULDBLOCK || err == WSAEINTR ? 0 : -1;
}

long vx_socket_recv(int sock, void *data, unsigned long capacity)
{
    const int want =
        capacity > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
    for (;;) {
        const int r = recv(handleOf(sock), static_cast<char *>(data), want, 0);
        if (r == SOCKET_ERROR && WSAGetLastError() == WSAEINTR)
            continue;
        return r < 0 ? -1 : static_cast<long>(r);
    }
}

void vx_socket_close(int sock)
{
    if (sock < 0)
        return;
    // A socket left non-blocking may refuse to close while its data drains.
    while (closesocket(handleOf(sock)) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK)
        Sleep(10);
}
