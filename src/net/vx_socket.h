#pragma once
// The few socket operations the HTTP client needs: on POSIX sockets (vx_socket.cpp) or on
// Windows Sockets 2 (vx_socket_win.cpp). A socket is an int either way; -1 is none.

#include <atomic>

// Conditions for vx_socket_wait.
enum : int { VX_WAIT_READ = 1, VX_WAIT_WRITE = 2, VX_WAIT_ERROR = 4 };

// Prepares the process for networking. On POSIX nothing needs starting, but a peer that closes
// its end must never kill the process with SIGPIPE, so that signal is ignored; returns 0. On
// Windows it starts Windows Sockets 2.2 and returns WSAStartup's result.
int vx_net_startup();
// Counterpart of vx_net_startup; returns 0 (on Windows WSACleanup's result).
int vx_net_cleanup();

// Waits up to ms milliseconds (below 0: without limit) for the conditions in flags; returns the
// sum of those that hold, 0 on time-out, or a negative number when waiting failed.
int vx_socket_wait(int sock, int ms, int flags);
// vx_socket_wait that also gives up once *cancel turns true (looked at every 50 ms at least,
// and before waiting): returns VX_WAIT_CANCELLED then. A null cancel waits as vx_socket_wait.
int vx_socket_wait_cancellable(int sock, int ms, int flags, const std::atomic<bool> *cancel);
// Returned by vx_socket_wait_cancellable when the wait was cancelled.
enum : int { VX_WAIT_CANCELLED = -2 };
// Resolves host and connects a new TCP socket to port, trying every resolved address (IPv4 or
// IPv6) in order until one answers, all within timeout_ms in total (0 or less: blocking connects).
// Returns 0 and stores the connected, blocking socket (owned by the caller, closed with
// vx_socket_close) at sock_out; -1 when nothing could be reached (nothing is left open).
int vx_socket_connect(int *sock_out, const char *host, unsigned short port, int timeout_ms);
// vx_socket_connect that gives up (-1, nothing left open) once *cancel turns true while waiting
// for a connection (name resolution itself is not interrupted); a null cancel never cancels. A
// cancel needs a timeout_ms above 0, as only a non-blocking connect is waited for.
int vx_socket_connect_cancellable(int *sock_out, const char *host, unsigned short port,
                                  int timeout_ms, const std::atomic<bool> *cancel);
// Sends all length bytes; returns length when everything was sent, otherwise the last send
// result (0 or -1). A length of 0 returns 0.
long vx_socket_send_all(int sock, const void *data, unsigned long length);
// Sends as much of the length bytes as fits without waiting; the byte count, 0 when nothing fits
// now (wait for VX_WAIT_WRITE), -1 on error (a closed or reset peer among them).
long vx_socket_send_some(int sock, const void *data, unsigned long length);
// Receives up to capacity bytes, retrying when interrupted; the byte count, 0 when the peer
// closed, -1 on error.
long vx_socket_recv(int sock, void *data, unsigned long capacity);
// Closes sock; a negative sock is ignored.
void vx_socket_close(int sock);
