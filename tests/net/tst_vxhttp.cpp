// The HTTP client against real servers on loopback: the scripted server for exact request bytes
// and hostile replies, and nginx for an ordinary exchange.

#include "net/vx_buffer.h"
#include "net/vx_http.h"
#include "net/vx_socket.h"
#include "scriptedserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Block = ScriptedServer::Block;
using Ending = ScriptedServer::Ending;
Q_DECLARE_METATYPE(std::vector<ScriptedServer::Block>)
Q_DECLARE_METATYPE(ScriptedServer::Ending)

namespace {

enum SinkKind { FixedSink, GrowableSink, NoSink };

const char kFixedHead[] = "User-Agent: Mozilla/5.0\r\nAccept: */*\r\nCache-Control: max-age=0\r\n"
                          "Connection: close\r\n";

std::string url(const ScriptedServer &s, const char *path = "")
{
    return "http://127.0.0.1:" + std::to_string(s.port()) + path;
}

// A port on loopback that nobody listens on (bound once, then released).
unsigned short closedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr *>(&a), len);
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

QByteArray bytes(const std::string &s)
{
    return QByteArray(s.data(), static_cast<int>(s.size()));
}

} // namespace

class TestVxHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { vx_net_startup(); }
    void requestBytes_data();
    void requestBytes();
    void largeBodyIsSentSeparately();
    void headLimit_data();
    void headLimit();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void connectFailure();
    void bodySendFailure();
    void replies_data();
    void replies();
    void headerSink();
    void silentServerTimesOut();
    void tricklingReplyMeetsDeadline_data();
    void tricklingReplyMeetsDeadline();
    void cancelStopsWaitingForReply();
    void cancelStopsConnecting();
    void serverThatStopsReading_data();
    void serverThatStopsReading();
    void ipv6Literal();
    void socketConnectTriesEachFamily();
    void nginxExchange();
};

void TestVxHttp::requestBytes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");   // appended to http://127.0.0.1:PORT
    QTest::addColumn<QString>("scheme"); // the scheme as written in the URL
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expectedLine"); // the request line
    QTest::addColumn<QByteArray>("expectedTail"); // what follows the fixed header lines

    QTest::newRow("get-without-path-sends-root")
        << "GET"
        << ""
        << "http://" << QByteArray() << QByteArray() << QByteArray("GET / HTTP/1.1")
        << QByteArray("\r\n");
    QTest::newRow("capital-scheme-accepted") << "GET"
                                             << "/x"
                                             << "HTTP://" << QByteArray() << QByteArray()
                                             << QByteArray("GET /x HTTP/1.1") << QByteArray("\r\n");
    QTest::newRow("path-with-query")
        << "GET"
        << "/cli?key=k&cmd=bgapi&arg=a%20b"
        << "http://" << QByteArray() << QByteArray()
        << QByteArray("GET /cli?key=k&cmd=bgapi&arg=a%20b HTTP/1.1") << QByteArray("\r\n");
    QTest::newRow("post-with-body-and-extra-header")
        << "POST"
        << "/upload"
        << "http://" << QByteArray("Content-Type: application/json\r\n") << QByteArray("{\"a\":1}")
        << QByteArray("POST /upload HTTP/1.1")
        << QByteArray("Content-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"a\":1}");
    QTest::newRow("post-without-body-has-no-length")
        << "POST"
        << "/p"
        << "http://" << QByteArray() << QByteArray() << QByteArray("POST /p HTTP/1.1")
        << QByteArray("\r\n");
}

void TestVxHttp::requestBytes()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, scheme);
    QFETCH(QByteArray, extra);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expectedLine);
    QFETCH(QByteArray, expectedTail);

    ScriptedServer server;
    QVERIFY(server.listening());
    server.setReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
    const std::string u = scheme.toStdString() + hostPort + path.toStdString();
    char reply[16];
    unsigned size = sizeof reply;
    int rc = vx_http_request(u.c_str(), method.toLatin1().constData(), 2000, 2000, nullptr, nullptr,
                             reply, &size, extra.isEmpty() ? nullptr : extra.constData(),
                             body.constData(), static_cast<unsigned>(body.size()));
    QCOMPARE(rc, 200);
    QCOMPARE(QByteArray(reply, static_cast<int>(size)), QByteArray("ok"));
    const QByteArray expected =
        expectedLine + "\r\nHost: " + bytes(hostPort) + "\r\n" + kFixedHead + expectedTail;
    QCOMPARE(bytes(server.lastRequest()), expected);
}

void TestVxHttp::largeBodyIsSentSeparately()
{
    ScriptedServer server;
    server.setReply("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
    std::string body(100000, 'x');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    int rc = vx_http_post(url(server, "/big").c_str(), 2000, 2000, nullptr, body.data(),
                          static_cast<unsigned>(body.size()), nullptr, nullptr);
    QCOMPARE(rc, 201);
    const std::string req = server.lastRequest();
    QVERIFY(req.find("Content-Length: 100000\r\n") != std::string::npos);
    QCOMPARE(req.substr(req.find("\r\n\r\n") + 4) == body, true);
}

void TestVxHttp::headLimit_data()
{
    QTest::addColumn<int>("headLength");
    QTest::addColumn<int>("expected");
    QTest::newRow("8191-byte-head-is-sent") << 8191 << 200;
    QTest::newRow("8192-byte-head-is-refused") << 8192 << -3;
}

void TestVxHttp::headLimit()
{
    QFETCH(int, headLength);
    QFETCH(int, expected);
    ScriptedServer server;
    server.setReply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    const std::string u = url(server, "/");
    const std::string fixed = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port())
                              + "\r\n" + kFixedHead + "\r\n";
    const std::string prefix = "X-Fill: ";
    std::string extra =
        prefix
        + std::string(static_cast<size_t>(headLength) - fixed.size() - prefix.size() - 2, 'f')
        + "\r\n";
    QCOMPARE(static_cast<int>(fixed.size() + extra.size()), headLength);
    int rc = vx_http_request(u.c_str(), "GET", 2000, 2000, nullptr, nullptr, nullptr, nullptr,
                             extra.c_str(), nullptr, 0);
    QCOMPARE(rc, expected);
    if (expected == 200)
        QCOMPARE(static_cast<int>(server.lastRequest().size()), headLength);
    else
        QVERIFY(server.requests().empty());
}

void TestVxHttp::refusedBeforeSending_data()
{
    QTest::addColumn<QByteArray>("urlText");
    QTest::addColumn<int>("expected");
    QTest::newRow("other-scheme") << QByteArray("ftp://127.0.0.1/") << -1;
    QTest::newRow("https-scheme") << QByteArray("https://127.0.0.1/") << -1;
    QTest::newRow("too-short") << QByteArray("http:/") << -1;
    QTest::newRow("host-of-256-bytes") << "http://" + QByteArray(256, 'h') + "/" << -2;
    QTest::newRow("host-of-256-bytes-without-path") << "http://" + QByteArray(256, 'h') << -2;
    QTest::newRow("line-break-in-path") << QByteArray("http://127.0.0.1/a\r\nX: y") << -3;
    QTest::newRow("space-in-path") << QByteArray("http://127.0.0.1/a b") << -3;
}

void TestVxHttp::refusedBeforeSending()
{
    QFETCH(QByteArray, urlText);
    QFETCH(int, expected);
    char reply[8];
    unsigned size = sizeof reply;
    QCOMPARE(vx_http_get(urlText.constData(), 500, 500, reply, &size), expected);
    QCOMPARE(size, 0u);
    QCOMPARE(vx_http_get(nullptr, 500, 500, nullptr, nullptr), -1);
}

void TestVxHttp::connectFailure()
{
    const std::string u = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
    QCOMPARE(vx_http_get(u.c_str(), 1000, 1000, nullptr, nullptr), -4);
    QCOMPARE(vx_http_get(u.c_str(), 0, 1000, nullptr, nullptr), -4); // blocking connect
    QCOMPARE(vx_http_get("http://no-such-host.invalid/", 1000, 1000, nullptr, nullptr), -4);
}

void TestVxHttp::bodySendFailure()
{
    // The server resets the connection once it has the head; a body far larger than the socket
    // buffers then cannot be sent, and the closed peer must not kill the process.
    ScriptedServer server;
    server.setReply(std::string(), Ending::Reset);
    std::string body(32 * 1024 * 1024, 'b');
    char reply[8];
    unsigned size = sizeof reply;
    int rc = vx_http_post(url(server, "/").c_str(), 2000, 2000, nullptr, body.data(),
                          static_cast<unsigned>(body.size()), reply, &size);
    QCOMPARE(rc, -6);
    QCOMPARE(size, 0u);
}

void TestVxHttp::replies_data()
{
    QTest::addColumn<std::vector<Block>>("blocks");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("sink");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("expectedBody");
    QTest::addColumn<int>("expectedSize");

    const std::string ok5 = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    using V = std::vector<Block>;

    QTest::newRow("length-5-held-open-extra-ignored")
        << V{{ok5 + "helloEXTRA"}} << Ending::HoldOpen << int(FixedSink) << 64 << 200
        << QByteArray("hello") << 5;
    QTest::newRow("length-5-growable") << V{{ok5 + "hello"}} << Ending::HoldOpen
                                       << int(GrowableSink) << 0 << 200 << QByteArray("hello") << 5;
    QTest::newRow("length-0-held-open")
        << V{{"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"}} << Ending::HoldOpen
        << int(FixedSink) << 16 << 204 << QByteArray() << 0;
    QTest::newRow("no-length-read-until-close")
        << V{{"HTTP/1.0 200 OK\r\n\r\nab"}, {"cd", 30}} << Ending::Close << int(FixedSink) << 64
        << 200 << QByteArray("abcd") << 4;
    QTest::newRow("chunked-4-5-0-fixed")
        << V{{chunked + "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n"}} << Ending::HoldOpen
        << int(FixedSink) << 64 << 200 << QByteArray("abcdefghi", 10) << 9;
    QTest::newRow("chunked-4-5-0-growable")
        << V{{chunked + "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n"}} << Ending::HoldOpen
        << int(GrowableSink) << 0 << 200 << QByteArray("abcdefghi") << 9;
    QTest::newRow("chunked-split-everywhere")
        << V{{chunked + "4"}, {"\r", 20}, {"\nab", 20}, {"cd\r", 20}, {"\n1;ext=1\r\nZ\r\n0", 20},
             {"\r\n\r\n", 20}}
        << Ending::HoldOpen << int(GrowableSink) << 0 << 200 << QByteArray("abcdZ") << 5;
    QTest::newRow("chunked-bad-trailer")
        << V{{chunked + "4\r\nabcdXY5\r\nefghi\r\n0\r\n\r\n"}} << Ending::HoldOpen << int(FixedSink)
        << 64 << -11 << QByteArray() << -1;
    QTest::newRow("chunked-closed-before-last-chunk")
        << V{{chunked + "4\r\nabcd\r\n5\r\nef"}} << Ending::Close << int(FixedSink) << 64 << -12
        << QByteArray("abcd") << 14; // partly decoded; the size counts the raw bytes
    QTest::newRow("chunked-closed-after-last-data-chunk")
        << V{{chunked + "4\r\nabcd\r\n"}} << Ending::Close << int(GrowableSink) << 0 << -12
        << QByteArray() << -1;
    QTest::newRow("chunked-closed-right-after-head")
        << V{{chunked}} << Ending::Close << int(FixedSink) << 64 << -12 << QByteArray() << 0;
    QTest::newRow("chunked-huge-size-closed")
        << V{{chunked + "FFFFFFFFFFFFFFFFFFFFFFFF\r\nabc"}} << Ending::Close << int(GrowableSink)
        << 0 << -12 << QByteArray() << -1;
    QTest::newRow("chunked-no-sink-closed-right-after-head")
        << V{{chunked}} << Ending::Close << int(NoSink) << 0 << -12 << QByteArray() << -1;
    QTest::newRow("length-100-8-bytes-then-reset")
        << V{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nflow_par"}, {"", 50}}
        << Ending::ResetAfter << int(FixedSink) << 64 << -12 << QByteArray() << -1;
    QTest::newRow("length-100-8-bytes-then-close")
        << V{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nflow_par"}} << Ending::Close
        << int(FixedSink) << 64 << -12 << QByteArray("flow_par") << 8;
    QTest::newRow("length-5-closed-right-after-head")
        << V{{ok5}} << Ending::Close << int(FixedSink) << 64 << -12 << QByteArray() << 0;
    QTest::newRow("length-0-closed-at-once")
        << V{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}} << Ending::Close << int(FixedSink)
        << 64 << 200 << QByteArray() << 0;
    QTest::newRow("length-5-whole-then-reset")
        << V{{ok5 + "hello"}, {"", 50}} << Ending::ResetAfter << int(FixedSink) << 64 << 200
        << QByteArray("hello") << 5;
    QTest::newRow("chunked-huge-size-fixed-overflows-sink")
        << V{{chunked + "FFFFFFFF\r\n" + std::string(100, 'z')}} << Ending::HoldOpen
        << int(FixedSink) << 64 << -7 << QByteArray() << 64;
    QTest::newRow("body-larger-than-fixed-sink")
        << V{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"}} << Ending::HoldOpen
        << int(FixedSink) << 4 << -7 << QByteArray("0123") << 4;
    QTest::newRow("huge-length-growable-grows-with-data")
        << V{{"HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615999\r\n\r\nshort"}}
        << Ending::Close << int(GrowableSink) << 0 << -12 << QByteArray("short") << 5;
    QTest::newRow("length-is-decimal-despite-leading-zero")
        << V{{"HTTP/1.1 200 OK\r\nContent-Length: 010\r\n\r\n0123456789"}} << Ending::HoldOpen
        << int(FixedSink) << 64 << 200 << QByteArray("0123456789") << 10;
    QTest::newRow("negative-length-ignored")
        << V{{"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc"}} << Ending::Close
        << int(FixedSink) << 64 << 200 << QByteArray("abc") << 3;
    QTest::newRow("header-line-split-across-reads")
        << V{{"HTTP/1.1 200 OK\r\nContent-Len"}, {"gth: 5\r\n\r\nhello", 50}} << Ending::HoldOpen
        << int(FixedSink) << 64 << 200 << QByteArray("hello") << 5;
    QTest::newRow("status-line-split-across-reads")
        << V{{"HT"}, {"TP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx", 50}} << Ending::HoldOpen
        << int(FixedSink) << 64 << 404 << QByteArray("x") << 1;
    QTest::newRow("blank-line-split-across-reads")
        << V{{ok5 + "\r"}, {"\n\r\nhello", 50}} << Ending::HoldOpen << int(FixedSink) << 64 << 200
        << QByteArray() << -1;
    QTest::newRow("lower-case-header-names")
        << V{{"HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nhi"}} << Ending::HoldOpen
        << int(FixedSink) << 64 << 200 << QByteArray("hi") << 2;
    QTest::newRow("not-http") << V{{"SSH-2.0-OpenSSH\r\n"}} << Ending::Close << int(FixedSink) << 64
                              << 1 << QByteArray() << 0;
    QTest::newRow("headerless-reply-first-line-read-as-header")
        << V{{"Content-Length: 3\r\n\r\nabcXYZ"}} << Ending::HoldOpen << int(FixedSink) << 64 << 1
        << QByteArray("abc") << 3;
    QTest::newRow("status-zero-is-unreadable") << V{{"HTTP/1.1 0 Zero\r\n\r\n"}} << Ending::Close
                                               << int(FixedSink) << 64 << 1 << QByteArray() << 0;
    QTest::newRow("negative-status-is-unreadable")
        << V{{"HTTP/1.1 -5 Odd\r\n\r\n"}} << Ending::Close << int(FixedSink) << 64 << 1
        << QByteArray() << 0;
    QTest::newRow("closed-before-any-byte")
        << V{} << Ending::Close << int(FixedSink) << 64 << 0 << QByteArray() << 0;
    QTest::newRow("body-without-sink-ends-at-first-byte")
        << V{{"HTTP/1.1 200 OK\r\n\r\nabc"}} << Ending::HoldOpen << int(NoSink) << 0 << 200
        << QByteArray() << -1;
}

void TestVxHttp::replies()
{
    QFETCH(std::vector<Block>, blocks);
    QFETCH(Ending, ending);
    QFETCH(int, sink);
    QFETCH(int, capacity);
    QFETCH(int, expected);
    QFETCH(QByteArray, expectedBody);
    QFETCH(int, expectedSize);

    ScriptedServer server;
    server.setReply(blocks, ending);
    const std::string u = url(server, "/r");
    std::vector<char> area(static_cast<size_t>(capacity) + 1, '#');
    unsigned size = static_cast<unsigned>(capacity);
    char initial[4];
    vx_buffer buf;
    vx_buffer_init(&buf, initial, sizeof initial, 0);
    int rc;
    // A held-open connection that the client fails to recognise as complete ends in -9 after
    // this read time-out instead of the expected result.
    if (sink == FixedSink)
        rc = vx_http_get(u.c_str(), 2000, 1000, area.data(), &size);
    else if (sink == GrowableSink)
        rc = vx_http_get(u.c_str(), 2000, 1000, &buf, nullptr);
    else
        rc = vx_http_get(u.c_str(), 2000, 1000, nullptr, nullptr);
    QCOMPARE(rc, expected);
    if (sink == FixedSink) {
        if (expectedSize >= 0)
            QCOMPARE(static_cast<int>(size), expectedSize);
        if (!expectedBody.isEmpty()) {
            QCOMPARE(QByteArray(area.data(), expectedBody.size()), expectedBody);
            QCOMPARE(area[static_cast<size_t>(capacity)], '#'); // nothing written past the sink
        }
    } else if (sink == GrowableSink) {
        if (expectedSize >= 0)
            QCOMPARE(buf.length, expectedSize);
        if (!expectedBody.isEmpty())
            QCOMPARE(QByteArray(buf.data, buf.length), expectedBody);
    }
    vx_buffer_free(&buf);
}

void TestVxHttp::headerSink()
{
    ScriptedServer server;
    const std::string head = "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 3\r\n\r\n";
    server.setReply(head + "abc", Ending::HoldOpen);
    char fixed[10];
    unsigned fixedSize = sizeof fixed;
    char body[8];
    unsigned bodySize = sizeof body;
    int rc = vx_http_request(url(server).c_str(), "GET", 2000, 1000, fixed, &fixedSize, body,
                             &bodySize, nullptr, nullptr, 0);
    QCOMPARE(rc, 200);
    QCOMPARE(fixedSize, 10u);
    QCOMPARE(QByteArray(fixed, 10), bytes(head.substr(0, 10)));

    vx_buffer buf;
    vx_buffer_init(&buf, nullptr, 0, 16);
    rc = vx_http_request(url(server).c_str(), "GET", 2000, 1000, &buf, nullptr, nullptr, nullptr,
                         nullptr, nullptr, 0);
    QCOMPARE(rc, 200);
    QCOMPARE(QByteArray(buf.data, buf.length), bytes(head));
    vx_buffer_free(&buf);
}

void TestVxHttp::silentServerTimesOut()
{
    ScriptedServer server;
    server.setReply(std::vector<Block>{}, Ending::HoldOpen);
    char reply[8];
    unsigned size = sizeof reply;
    QCOMPARE(vx_http_get(url(server).c_str(), 2000, 150, reply, &size), -9);
    QCOMPARE(size, 0u);
    // Once the head arrived, a stall in the body times out as well.
    server.setReply(std::vector<Block>{{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab"}},
                    Ending::HoldOpen);
    size = sizeof reply;
    QCOMPARE(vx_http_get(url(server).c_str(), 2000, 150, reply, &size), -9);
    QCOMPARE(size, 2u);
}

void TestVxHttp::tricklingReplyMeetsDeadline_data()
{
    QTest::addColumn<std::vector<Block>>("blocks");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<int>("expected");
    // Each piece comes well within the 1-second wait; the whole takes over 0.4 seconds, past the
    // 300 ms deadline of the rows that have one.
    const std::string whole = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nflow";
    std::vector<Block> byteByByte;
    for (size_t i = 0; i < 20; ++i)
        byteByByte.push_back({whole.substr(i * whole.size() / 20,
                                           (i + 1) * whole.size() / 20 - i * whole.size() / 20),
                              20});
    std::vector<Block> endlessHead{{"HTTP/1.1 200 OK\r\n"}};
    for (int i = 0; i < 20; ++i)
        endlessHead.push_back({"X-Filler: " + std::to_string(i) + "\r\n", 20});
    std::vector<Block> slowChunks{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}};
    for (int i = 0; i < 20; ++i)
        slowChunks.push_back({"1\r\nF\r\n", 20});
    slowChunks.push_back({"0\r\n\r\n"});
    QTest::newRow("byte-by-byte-without-deadline") << byteByByte << -1 << 200;
    QTest::newRow("byte-by-byte-past-deadline") << byteByByte << 300 << -9;
    QTest::newRow("endless-header-lines-past-deadline") << endlessHead << 300 << -9;
    QTest::newRow("slow-chunked-body-without-deadline") << slowChunks << -1 << 200;
    QTest::newRow("slow-chunked-body-past-deadline") << slowChunks << 300 << -9;
}

// A server that sends a little at a time passes every single wait; only the deadline of the
// whole exchange ends it.
void TestVxHttp::tricklingReplyMeetsDeadline()
{
    QFETCH(std::vector<Block>, blocks);
    QFETCH(int, deadline);
    QFETCH(int, expected);
    ScriptedServer server;
    server.setReply(blocks, Ending::HoldOpen);
    vx_http_limits limits;
    limits.connect_timeout_ms = 2000;
    limits.read_timeout_ms = 1000;
    limits.deadline_ms = deadline;
    char body[256];
    unsigned size = sizeof body;
    QCOMPARE(vx_http_exchange(url(server).c_str(), "GET", &limits, nullptr, nullptr, body, &size,
                              nullptr, nullptr, 0),
             expected);
}

void TestVxHttp::cancelStopsWaitingForReply()
{
    ScriptedServer server;
    server.setReply(std::vector<Block>{{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab"}},
                    Ending::HoldOpen);
    std::atomic<bool> cancel{false};
    vx_http_limits limits;
    limits.connect_timeout_ms = 2000;
    limits.read_timeout_ms = 5000;
    limits.cancel = &cancel;
    char body[16];
    unsigned size = sizeof body;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const int rc = vx_http_exchange(url(server).c_str(), "GET", &limits, nullptr, nullptr, body,
                                    &size, nullptr, nullptr, 0);
    canceller.join();
    QCOMPARE(rc, -13);
    QCOMPARE(size, 2u); // what had arrived
    // A cancel before the start sends nothing at all.
    const size_t requests = server.requests().size();
    QCOMPARE(vx_http_exchange(url(server).c_str(), "GET", &limits, nullptr, nullptr, body, &size,
                              nullptr, nullptr, 0),
             -13);
    QCOMPARE(size, 0u);
    QTest::qWait(100);
    QCOMPARE(server.requests().size(), requests);
}

// A listener whose backlog is full lets new connections hang unanswered; the cancel ends the
// attempt well before the connect time-out would.
void TestVxHttp::cancelStopsConnecting()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr *>(&a), len), 0);
    QCOMPARE(listen(listener, 0), 0);
    QCOMPARE(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    std::vector<int> fillers;
    int sock = -1;
    for (int i = 0; i < 8; ++i) {
        if (vx_socket_connect(&sock, "127.0.0.1", ntohs(a.sin_port), 200) != 0)
            break;
        fillers.push_back(sock);
    }
    if (fillers.size() == 8)
        QSKIP("this kernel accepts every connection into the backlog");
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel = true;
    });
    const std::string u = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
    vx_http_limits limits;
    limits.connect_timeout_ms = 30000;
    limits.cancel = &cancel;
    const int rc = vx_http_exchange(u.c_str(), "GET", &limits, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, 0);
    canceller.join();
    QCOMPARE(rc, -13);
    for (int fd : fillers)
        vx_socket_close(fd);
    close(listener);
}

void TestVxHttp::serverThatStopsReading_data()
{
    QTest::addColumn<bool>("cancel"); // cancel the request, else let the deadline end it
    QTest::addColumn<int>("expected");
    QTest::newRow("deadline") << false << -9;
    QTest::newRow("cancel") << true << -13;
}

// A listener that never takes its connection reads nothing: once the socket buffers are full,
// the body cannot go, and only the deadline or a cancel ends the exchange.
void TestVxHttp::serverThatStopsReading()
{
    QFETCH(bool, cancel);
    QFETCH(int, expected);
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    QCOMPARE(bind(listener, reinterpret_cast<sockaddr *>(&a), len), 0);
    QCOMPARE(listen(listener, 4), 0);
    QCOMPARE(getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len), 0);
    std::atomic<bool> flag{false};
    vx_http_limits limits;
    limits.connect_timeout_ms = 2000;
    limits.read_timeout_ms = 2000;
    limits.deadline_ms = cancel ? 60000 : 300;
    limits.cancel = &flag;
    std::thread canceller([&] {
        if (!cancel)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        flag = true;
    });
    const std::string body(64 * 1024 * 1024, 'b');
    const std::string u = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/upload";
    char reply[8];
    unsigned size = sizeof reply;
    const int rc = vx_http_exchange(u.c_str(), "POST", &limits, nullptr, nullptr, reply, &size,
                                    nullptr, body.data(), static_cast<unsigned>(body.size()));
    canceller.join();
    close(listener);
    QCOMPARE(rc, expected);
    QCOMPARE(size, 0u);
}

void TestVxHttp::ipv6Literal()
{
    ScriptedServer server(true);
    if (!server.listening())
        QSKIP("no IPv6 loopback here");
    server.setReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nv6");
    const std::string u = "http://[::1]:" + std::to_string(server.port()) + "/six";
    char reply[8];
    unsigned size = sizeof reply;
    QCOMPARE(vx_http_get(u.c_str(), 2000, 2000, reply, &size), 200);
    QCOMPARE(QByteArray(reply, static_cast<int>(size)), QByteArray("v6"));
    const std::string req = server.lastRequest();
    QVERIFY(req.find("Host: [::1]:" + std::to_string(server.port()) + "\r\n") != std::string::npos);
}

void TestVxHttp::socketConnectTriesEachFamily()
{
    ScriptedServer v6(true);
    if (!v6.listening())
        QSKIP("no IPv6 loopback here");
    ScriptedServer v4;
    int sock = -1;
    QCOMPARE(vx_socket_connect(&sock, "::1", v6.port(), 1000), 0);
    QVERIFY(sock >= 0);
    QCOMPARE(vx_socket_wait(sock, 0, VX_WAIT_WRITE), int(VX_WAIT_WRITE));
    vx_socket_close(sock);
    QCOMPARE(vx_socket_connect(&sock, "127.0.0.1", v4.port(), 0), 0);
    vx_socket_close(sock);
    sock = 12345;
    QCOMPARE(vx_socket_connect(&sock, "::1", closedPort(), 1000), -1);
    QCOMPARE(sock, -1);
    QCOMPARE(vx_socket_connect(nullptr, "::1", v6.port(), 1000), -1);
    QCOMPARE(vx_socket_connect(&sock, nullptr, v6.port(), 1000), -1);
}

void TestVxHttp::nginxExchange()
{
    const QString nginx = QStringLiteral("/usr/sbin/nginx");
    if (!QFile::exists(nginx))
        QSKIP("nginx is not installed");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const unsigned short port = closedPort();
    QDir(dir.path()).mkpath("html");
    QDir(dir.path()).mkpath("logs");
    {
        QFile page(dir.filePath("html/flow.txt"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(QByteArray(20000, 'n') + "end");
    }
    const QString conf = QStringLiteral("daemon off; master_process off; worker_processes 1;\n"
                                        "pid %1/nginx.pid; error_log %1/logs/error.log;\n"
                                        "events { worker_connections 64; }\n"
                                        "http { access_log off; client_body_temp_path %1;\n"
                                        "  server { listen 127.0.0.1:%2; root %1/html;\n"
                                        "    location /echo { return 200 'posted'; } } }\n")
                             .arg(dir.path())
                             .arg(port);
    {
        QFile f(dir.filePath("nginx.conf"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(conf.toUtf8());
    }
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.start(nginx, {"-p", dir.path(), "-c", dir.filePath("nginx.conf")});
    QVERIFY(proc.waitForStarted());
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    int sock = -1;
    for (int i = 0; i < 100 && vx_socket_connect(&sock, "127.0.0.1", port, 100) != 0; ++i)
        QTest::qWait(20);
    QVERIFY2(sock >= 0, "nginx did not start");
    vx_socket_close(sock);

    vx_buffer buf;
    vx_buffer_init(&buf, nullptr, 0, 0);
    QCOMPARE(vx_http_get((base + "/flow.txt").c_str(), 2000, 2000, &buf, nullptr), 200);
    QCOMPARE(QByteArray(buf.data, buf.length), QByteArray(20000, 'n') + "end");
    QCOMPARE(vx_http_get((base + "/missing").c_str(), 2000, 2000, &buf, nullptr), 404);
    char reply[32];
    unsigned size = sizeof reply;
    QCOMPARE(vx_http_post((base + "/echo").c_str(), 2000, 2000,
                          "Content-Type: application/json\r\n", "{}", 2, reply, &size),
             200);
    QCOMPARE(QByteArray(reply, static_cast<int>(size)), QByteArray("posted"));
    vx_buffer_free(&buf);
    proc.terminate();
    QVERIFY(proc.waitForFinished(3000));
}

QTEST_GUILESS_MAIN(TestVxHttp)
#include "tst_vxhttp.moc"
