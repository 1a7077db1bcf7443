#pragma once
// A loopback HTTP server for tests that answers every connection from a script: it reads the
// request (head and Content-Length body), records its exact bytes, then sends the scripted
// blocks with pauses between them and closes, holds the connection open, or resets it (before
// or after the blocks).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ScriptedServer
{
public:
    struct Block
    {
        std::string bytes;
        int pauseMs = 0; // pause before sending these bytes
    };
    enum class Ending {
        Close,      // close after the last block
        HoldOpen,   // keep the connection until the client closes it
        Reset,      // reset the connection right after reading the request head, sending nothing
        ResetAfter, // reset the connection after the last block
    };

    // Listens on an ephemeral port of 127.0.0.1 (or ::1 when ipv6 is set).
    explicit ScriptedServer(bool ipv6 = false);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    unsigned short port() const { return m_port; }
    bool listening() const { return m_listener >= 0; }
    // The script for every following connection.
    void setReply(std::vector<Block> blocks, Ending ending = Ending::Close);
    void setReply(const std::string &bytes, Ending ending = Ending::Close);
    // For every following connection, the reply made from the request's exact bytes (a server
    // that echoes the request path in its error reply, for example); then closes.
    void setResponder(std::function<std::string(const std::string &request)> respond);
    // The requests received so far, each as its exact bytes.
    std::vector<std::string> requests() const;
    // The last request; empty when there was none.
    std::string lastRequest() const;

private:
    void run();
    void serve(int fd);

    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks;
    Ending m_ending = Ending::Close;
    std::function<std::string(const std::string &)> m_respond;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};
