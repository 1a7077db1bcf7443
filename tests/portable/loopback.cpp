#include "loopback.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
static void closeSocket(Socket s)
{
    closesocket(s);
}
static const Socket kNone = INVALID_SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
static void closeSocket(Socket s)
{
    close(s);
}
static const Socket kNone = -1;
#endif

// Listens on 127.0.0.1 at an ephemeral port; kNone when that fails.
static Socket listenLoopback(unsigned short *port)
{
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNone)
        return kNone;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname() reads the choice back after bind().
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(s, 1) != 0
        || getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        closeSocket(s);
        return kNone;
    }
    *port = ntohs(addr.sin_port);
    return s;
}

LoopbackServer::LoopbackServer(std::string reply, After after)
    : m_reply(std::move(reply)), m_after(after)
{
    unsigned short port = 0;
    const Socket s = listenLoopback(&port);
    if (s == kNone)
        return;
    m_listener = static_cast<long long>(s);
    m_port = port;
    m_thread = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    if (m_thread.joinable())
        m_thread.join();
    // Closed only after the join, because the thread uses the listener in accept().
    if (m_listener != -1)
        closeSocket(static_cast<Socket>(m_listener));
}

std::string LoopbackServer::request()
{
    if (m_thread.joinable())
        m_thread.join();
    return m_request;
}

void LoopbackServer::serve()
{
    const Socket c = accept(static_cast<Socket>(m_listener), nullptr, nullptr);
    if (c == kNone)
        return;
    char block[4096];
    size_t headEnd = std::string::npos;
    size_t want = std::string::npos;
    for (;;) {
        // want stays npos until the head is complete, so the size test cannot end the loop early.
        if (want != std::string::npos && m_request.size() >= want)
            break;
        const int n = static_cast<int>(recv(c, block, sizeof block, 0));
        if (n <= 0)
            break;
        m_request.append(block, static_cast<size_t>(n));
        if (headEnd == std::string::npos) {
            headEnd = m_request.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                size_t length = 0;
                const size_t at = m_request.find("Content-Length: ");
                // The position test ignores a match inside the body; 16 is the length of
                // "Content-Length: ".
                if (at != std::string::npos && at < headEnd)
                    length = std::strtoul(m_request.c_str() + at + 16, nullptr, 10);
                // The 4 is the blank line: a head ending at 100 with a body of 10 gives 114.
                want = headEnd + 4 + length;
            }
        }
    }
    size_t sent = 0;
    // send() may take only part of the data, so the rest is offered again.
    while (sent < m_reply.size()) {
        const int n = static_cast<int>(
            send(c, m_reply.data() + sent, static_cast<int>(m_reply.size() - sent), 0));
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    if (m_after == After::Hold) {
        // Discards input until recv() reports the client's close or an error.
        while (recv(c, block, sizeof block, 0) > 0) {
        }
    }
    closeSocket(c);
}

unsigned short closedLoopbackPort()
{
    unsigned short port = 0;
    const Socket s = listenLoopback(&port);
    if (s == kNone)
        return 0;
    closeSocket(s);
    return port;
}
