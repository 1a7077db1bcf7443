#pragma once
// A stand-in for a session bus whose keyring does not answer: a Unix socket that accepts each
// connection, holds it for a while without a byte in reply, then closes it. A client asking the
// Secret Service through it waits that long and then fails, as with a keyring prompt the user
// leaves open and then cancels. It counts the connections, so a test can tell whether the
// service was asked at all.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class StallingBus
{
public:
    // Listens at path (a socket file to be created), holding each connection for holdMs.
    StallingBus(const QString &path, int holdMs) : m_path(path.toLocal8Bit()), m_holdMs(holdMs)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_listener < 0 || size_t(m_path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, m_path.constData(), size_t(m_path.size()));
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(m_listener, 8) != 0) {
            ::close(m_listener);
            m_listener = -1;
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~StallingBus()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        ::unlink(m_path.constData());
    }
    StallingBus(const StallingBus &) = delete;
    StallingBus &operator=(const StallingBus &) = delete;

    bool listening() const { return m_listener >= 0; }
    // The address a D-Bus client is given for it.
    QByteArray address() const { return "unix:path=" + m_path; }
    // Connections accepted so far.
    int connections() const { return m_connections.load(); }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0)
                continue;
            ++m_connections;
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(m_holdMs);
            while (!m_stop && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::close(client);
        }
    }

    QByteArray m_path;
    int m_holdMs = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};
