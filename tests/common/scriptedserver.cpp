/*
 * One background thread accepts connections and serves each to its end before taking the next, so
 * further clients wait in the listen backlog. The setters replace the script under m_mutex and
 * serve copies it when it begins, so a change does not affect a connection already being served.
 * Waits for input and pauses between blocks run in short slices that check m_stop, which lets the
 * destructor join the thread without sitting them out.
 */
#include "scriptedserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

ScriptedServer::ScriptedServer(bool ipv6)
{
    m_listener = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return;
    int one = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zeroed, so the port stays 0 and the kernel picks a free one in bind; getsockname then reads
    // it back into the same storage.
    sockaddr_storage addr{};
    socklen_t len;
    if (ipv6) {
        auto *a = reinterpret_cast<sockaddr_in6 *>(&addr);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        len = sizeof *a;
    } else {
        auto *a = reinterpret_cast<sockaddr_in *>(&addr);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *a;
    }
    if (bind(m_listener, reinterpret_cast<sockaddr *>(&addr), len) != 0
        || listen(m_listener, 16) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(m_listener);
        // Makes listening() false and keeps the destructor from closing the descriptor again.
        m_listener = -1;
        return;
    }
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port
                        : reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
    // Started last, since run() reads m_listener without a lock.
    m_thread = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
    // The thread is stopped and joined before the listener is closed, as it polls that descriptor
    // until it ends.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void ScriptedServer::setReply(std::vector<Block> blocks, Ending ending)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks = std::move(blocks);
    m_ending = ending;
    // A responder left in place would override the new blocks in serve.
    m_respond = nullptr;
}

void ScriptedServer::setResponder(std::function<std::string(const std::string &request)> respond)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocks.clear();
    m_ending = Ending::Close;
    m_respond = std::move(respond);
}

void ScriptedServer::setReply(const std::string &bytes, Ending ending)
{
    setReply(std::vector<Block>{{bytes, 0}}, ending);
}

std::vector<std::string> ScriptedServer::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::string ScriptedServer::lastRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? std::string() : m_requests.back();
}

void ScriptedServer::run()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            serve(fd);
    }
}

// Waits up to ms for fd to become readable while the server runs; false on time-out or stop.
static bool readable(int fd, int ms, const std::atomic<bool> &stop)
{
    // Counts slices: 3000 ms is 150 polls of 20 ms. A closed connection also counts as readable,
    // and recv then returns 0.
    for (int waited = 0; waited < ms && !stop; waited += 20) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) > 0)
            return true;
    }
    return false;
}

// Sleeps ms in short steps while the server runs, so that a server going away does not sit out a
// reply its client stopped waiting for; false when it was stopped meanwhile.
static bool pause(int ms, const std::atomic<bool> &stop)
{
    // The last step is the remainder: 25 ms is slept as 10, 10 and 5.
    for (int left = ms; left > 0 && !stop; left -= 10)
        usleep(static_cast<useconds_t>(std::min(left, 10)) * 1000);
    return !stop;
}

void ScriptedServer::serve(int fd)
{
    std::vector<Block> blocks;
    Ending ending;
    std::function<std::string(const std::string &)> respond;
    {
        // Copied so that the lock is not held while the connection is read and answered.
        std::lock_guard<std::mutex> lock(m_mutex);
        blocks = m_blocks;
        ending = m_ending;
        respond = m_respond;
    }
    std::string request;
    size_t headEnd = std::string::npos;
    size_t need = std::string::npos;
    char buf[65536];
    // The limit applies to each gap between reads, not to the whole request. After a time-out or a
    // close, what has arrived is still recorded.
    while (readable(fd, 3000, m_stop)) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        request.append(buf, static_cast<size_t>(n));
        if (headEnd == std::string::npos) {
            headEnd = request.find("\r\n\r\n");
            if (headEnd == std::string::npos)
                continue;
            headEnd += 4;
            // A head of 80 bytes, blank line included, with Content-Length 20 needs 100 bytes;
            // without that header, 80 are enough.
            need = headEnd;
            const char *tag = "\r\nContent-Length: ";
            size_t at = request.find(tag);
            if (at != std::string::npos && at < headEnd)
                need += std::stoul(request.substr(at + std::strlen(tag)));
            if (ending == Ending::Reset)
                break;
        }
        if (request.size() >= need)
            break;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before anything is sent, so a client that has its reply already finds the
        // request in requests().
        m_requests.push_back(request);
    }
    // Runs on the server thread with the lock released, so the responder may itself call
    // requests().
    if (respond)
        blocks = {{respond(request), 0}};
    if (ending == Ending::Reset) {
        // Lingering with a time of zero makes close reset the connection instead of ending it
        // normally.
        linger lg{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        ::close(fd);
        return;
    }
    for (const Block &b : blocks) {
        if (b.pauseMs > 0 && !pause(b.pauseMs, m_stop))
            break;
        // Without MSG_NOSIGNAL, a client that has gone away could end the test process with
        // SIGPIPE.
        send(fd, b.bytes.data(), b.bytes.size(), MSG_NOSIGNAL);
    }
    if (ending == Ending::ResetAfter) {
        linger lg{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    }
    if (ending == Ending::HoldOpen) {
        // Input is read and dropped until the client closes, the server stops or 10 seconds pass
        // in silence.
        while (readable(fd, 10000, m_stop)) {
            if (recv(fd, buf, sizeof buf, 0) <= 0)
                break;
        }
    }
    ::close(fd);
}
