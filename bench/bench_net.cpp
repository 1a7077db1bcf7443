// 1,000 sequential GET requests to a loopback server, through this client and through libcurl
// with the same one-connection-per-request pattern, side by side; prints the time ratio.

#include "net/vx_http.h"
#include "net/vx_socket.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every connection with one small reply and closes it.
class LoopbackServer
{
public:
    // The socket is bound and listening before the thread starts, so a request made right after
    // construction waits in the backlog even if run() has not polled yet.
    LoopbackServer()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The port is left at zero, so the kernel picks a free one; getsockname then reads it back
        // into the same address for url().
        bind(m_fd, reinterpret_cast<sockaddr *>(&a), len);
        listen(m_fd, 128);
        getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The thread must be joined before the descriptor is closed, because run() still polls and
    // accepts on it. An idle thread notices the stop flag within about 50 ms, the poll timeout.
    ~LoopbackServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/flow"; }

private:
    // Connections are served one at a time on this thread, which is enough because both clients
    // send their requests in sequence.
    void run()
    {
        const std::string body(200, 'r');
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                                  + std::to_string(body.size()) + "\r\n\r\n" + body;
        char buf[8192];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            int c = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::string req;
            // The search covers everything received so far, since the blank line ending the
            // headers can be split across two reads.
            while (req.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                req.append(buf, static_cast<size_t>(n));
            }
            // MSG_NOSIGNAL turns a write to a connection the client has closed into an error
            // return instead of a SIGPIPE that would end the process.
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    int m_fd = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Benchmark functions receive just the state, so main passes the server through this pointer, set
// before the benchmarks run.
LoopbackServer *g_server = nullptr;

// libcurl aborts the transfer unless the callback returns the full byte count it was given.
size_t discard(char *, size_t size, size_t n, void *userdata)
{
    *static_cast<size_t *>(userdata) += size * n;
    return size * n;
}

void BM_vx_http_get(benchmark::State &state)
{
    const std::string url = g_server->url();
    char reply[1024];
    for (auto _ : state) {
        // The size goes in as the buffer's capacity, 1024, and comes back as the body length, 200,
        // so it is set again for each request.
        unsigned size = sizeof reply;
        int rc = vx_http_get(url.c_str(), 5000, 5000, reply, &size);
        if (rc != 200 || size != 200) {
            state.SkipWithError("request failed");
            break;
        }
        benchmark::DoNotOptimize(reply);
    }
}

void BM_curl_get_fresh_connection(benchmark::State &state)
{
    const std::string url = g_server->url();
    CURL *curl = curl_easy_init();
    size_t received = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    for (auto _ : state) {
        // The callback adds to this total, so without the reset a second good request would show
        // 400 bytes and fail the check.
        received = 0;
        long code = 0;
        if (curl_easy_perform(curl) != CURLE_OK
            || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK || code != 200
            || received != 200) {
            state.SkipWithError("request failed");
            break;
        }
    }
    curl_easy_cleanup(curl);
}

// Collects each benchmark's time per iteration for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    vx_net_startup();
    // This runs before the server thread exists, because global initialisation is not thread safe
    // in every libcurl build.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    LoopbackServer server;
    g_server = &server;
    benchmark::RegisterBenchmark("vx_http_get", BM_vx_http_get)
        ->Iterations(1000)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("curl_get_fresh_connection", BM_curl_get_fresh_connection)
        ->Iterations(1000)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library puts run settings between the registered name and the aggregate suffix, so the
    // two ends are matched separately. The length test keeps the subtraction of 7, the length of
    // "_median", from wrapping. A benchmark that was filtered out gives 0, and the ratio is then
    // not printed.
    auto median = [&](const std::string &prefix) {
        for (const auto &t : reporter.times) {
            const std::string &n = t.first;
            if (n.compare(0, prefix.size(), prefix) == 0 && n.size() > 7
                && n.compare(n.size() - 7, 7, "_median") == 0)
                return t.second;
        }
        return 0.0;
    };
    const double vx = median("vx_http_get");
    const double curl = median("curl_get_fresh_connection");
    if (vx > 0 && curl > 0)
        std::printf(
            "per-request time ratio vx_http_get / libcurl (median of 3): %.3f (goal <= 1.2)\n",
            vx / curl);
    g_server = nullptr;
    curl_global_cleanup();
    return 0;
}
