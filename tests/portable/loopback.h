#pragma once
// The tests' own one-connection HTTP server on the loopback interface, on the platform's sockets
// (POSIX or Windows Sockets): it accepts one connection, reads the request (head and a
// Content-Length body), sends the scripted reply and then closes, or holds the connection until
// the client closes it.

#include <string>
#include <thread>

class LoopbackServer
{
public:
    enum class After { Close, Hold };
    // Listens on an ephemeral port of 127.0.0.1; port() is 0 when that failed.
    LoopbackServer(std::string reply, After after);
    // Waits for the connection's end.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    unsigned short port() const { return m_port; }
    // What the client sent; complete once the client's call has returned.
    std::string request();

private:
    void serve();

    std::string m_reply;
    After m_after;
    long long m_listener = -1;
    unsigned short m_port = 0;
    std::string m_request;
    std::thread m_thread;
};

// A port on 127.0.0.1 that nothing listens on (bound, then released).
unsigned short closedLoopbackPort();
