// The core's behaviour where the platforms differ: number reading and writing, file names and
// file replacement, sockets, the secret store. The same cases run on every platform the core
// builds for, so the Windows build (under wine) is held to what the Linux build does.

#include "check.h"
#include "loopback.h"

#include "model/flowdoc.h"
#include "model/json.h"
#include "model/replacefile.h"
#include "net/vx_buffer.h"
#include "net/vx_http.h"
#include "net/vx_socket.h"
#include "net/vx_url.h"
#include "secret/secret.h"
#include "voice/voiceimport.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Takes over t: copies it, then hands it to jv_free_text(). A null pointer becomes "<null>", the
// value the tables expect where parsing must fail.
std::string text(char *t)
{
    std::string out = t ? t : "<null>";
    jv_free_text(t);
    return out;
}

// A fresh folder under the system's temporary folder, removed at the end of the case.
class TempDir
{
public:
    TempDir()
    {
        std::random_device r;
        // The random number keeps runs that share the temporary folder apart.
        m_path = fs::temp_directory_path() / ("talvane-portable-" + std::to_string(r()));
        fs::create_directories(m_path);
    }
    ~TempDir()
    {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the test program.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // The UTF-8 path of name inside the folder, as the core takes paths.
    std::string file(const std::string &utf8Name) const
    {
        // Goes through u8path() and u8string() because on Windows a plain narrow string is not
        // taken as UTF-8 by the path class. An empty name gives the folder itself, which the
        // directory counts use.
        return (m_path / fs::u8path(utf8Name)).u8string();
    }

private:
    fs::path m_path;
};

void writeBytes(const std::string &utf8Path, const std::string &bytes)
{
    // Binary mode stops Windows from turning "\n" into "\r\n", which would change the byte counts
    // the cases compare.
    std::ofstream out(fs::u8path(utf8Path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string &utf8Path)
{
    std::ifstream in(fs::u8path(utf8Path), std::ios::binary);
    // A file that cannot be opened gives a marker text, so it is not mistaken for an empty file.
    if (!in)
        return "<unreadable>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void le16(std::string *s, unsigned v)
{
    *s += static_cast<char>(v & 255);
    *s += static_cast<char>(v >> 8 & 255);
}

// Low half first, and le16() puts the low byte first: 16000 (0x3E80) becomes 80 3E 00 00.
void le32(std::string *s, uint32_t v)
{
    le16(s, v & 0xffff);
    le16(s, v >> 16);
}

unsigned readLe16(const std::string &s, size_t at)
{
    // The casts matter where char is signed: a byte of 0x80 or more would otherwise extend its
    // sign over the high bits. The caller must make sure that at + 1 lies inside s.
    return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

uint32_t readLe32(const std::string &s, size_t at)
{
    // Widens the high half to 32 unsigned bits before shifting it into place.
    return readLe16(s, at) | uint32_t(readLe16(s, at + 2)) << 16;
}

// A 16 kHz stereo 16-bit PCM WAV: 0.1 s of silence, 0.2 s of a square wave, 0.1 s of silence.
std::string stereoWave()
{
    std::string samples;
    // 6400 frames at 16000 per second are 0.4 s; frames 1600 to 4799 are the 0.2 s of sound.
    for (int i = 0; i < 6400; ++i) {
        const bool voiced = i >= 1600 && i < 4800;
        // The sign flips every 20 frames, so a full wave takes 40 frames, which is 400 Hz.
        const int v = voiced ? ((i / 20) % 2 ? 8000 : -8000) : 0;
        // Written twice, for left and right. The conversion to unsigned and the mask give the
        // two's complement pattern: -8000 becomes 0xE0C0.
        le16(&samples, static_cast<unsigned>(v) & 0xffff);
        le16(&samples, static_cast<unsigned>(v) & 0xffff);
    }
    std::string w = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8 is 36, plus 25600
    // bytes of samples.
    le32(&w, 36 + static_cast<uint32_t>(samples.size()));
    w += "WAVEfmt ";
    // The format chunk in file order: its length of 16, format tag 1 for PCM, 2 channels, the
    // sample rate, bytes per second (16000 frames of 4 bytes), bytes per frame and bits per
    // sample.
    le32(&w, 16);
    le16(&w, 1);
    le16(&w, 2);
    le32(&w, 16000);
    le32(&w, 16000 * 4);
    le16(&w, 4);
    le16(&w, 16);
    w += "data";
    le32(&w, static_cast<uint32_t>(samples.size()));
    return w + samples;
}

} // namespace

// Numbers go through the C library's conversions, which differ between the platforms' runtimes.
TEST_CASE(jsonNumbersReadAndWriteAlike)
{
    // Numbers are written with up to 17 significant digits, enough to bring a double back
    // unchanged, so 0.2 shows its nearest double. 1e5 stays plain while 1e17 needs an exponent,
    // which has at least two digits. A value beyond the double range and a hexadecimal number are
    // refused, although C's own strtod() accepts the latter.
    struct Row
    {
        const char *in, *out;
    } rows[] = {
        {"[0.2]", "[0.20000000000000001]"},
        {"[-0]", "[-0]"},
        {"[1e5]", "[100000]"},
        {"[1e21]", "[1e+21]"},
        {"[1e-5]", "[1.0000000000000001e-05]"},
        {"[1e17]", "[1e+17]"},
        {"[123456789012345678901234567890]", "[1.2345678901234568e+29]"},
        {"[4.9406564584124654e-324]", "[4.9406564584124654e-324]"},
        {"[1.7976931348623157e308]", "[1.7976931348623157e+308]"},
        {"[1e999]", "<null>"},
        {"[0x10]", "<null>"},
        {"[\"\\u8bdd\\u672f\"]", "[\"\xe8\xaf\x9d\xe6\x9c\xaf\"]"},
    };
    for (const Row &r : rows) {
        check::setRow(r.in);
        JsonValue *v = jv_parse(r.in);
        // A failed parse passes null on, so text() gives "<null>". Otherwise text() frees the
        // serialised string, while the parsed tree is freed separately below.
        CHECK_EQ(text(v ? jv_serialize(v) : nullptr), std::string(r.out));
        jv_free(v);
    }
}

TEST_CASE(flowDocumentLoadsAndUpdates)
{
    // The input starts with a byte order mark and keeps "classify" as nested objects keyed by name
    // and then id. Loading turns that into a list of entries with "name", "id" and "rule", resets
    // "lock" to false and adds "version" 3.
    const std::string bytes = "\xef\xbb\xbf{\"classify\": {\"good\": {\"1\": [{\"variable\": "
                              "\"v\", \"compare\": \">\", \"value\": 2}]}}, \"lock\": true}";
    FlowLoad loaded = loadFlowDocument(bytes.data(), bytes.size());
    CHECK(loaded.error == FlowLoadError::None);
    CHECK_EQ(text(jv_serialize_pretty(loaded.document)),
             std::string("{\n    \"classify\": [\n        {\n            \"name\": \"good\",\n"
                         "            \"id\": \"1\",\n            \"rule\": [\n"
                         "                {\n                    \"variable\": \"v\",\n"
                         "                    \"compare\": \">\",\n"
                         "                    \"value\": 2\n                }\n"
                         "            ]\n        }\n    ],\n    \"lock\": false,\n"
                         "    \"version\": 3\n}"));
    // The loaded document belongs to the caller.
    jv_free(loaded.document);

    // Text that breaks off is not JSON at all, while a complete list is valid JSON of the wrong
    // kind; the two errors must stay distinct.
    CHECK(loadFlowDocument("{\"a\": ", 6).error == FlowLoadError::NotJson);
    CHECK(loadFlowDocument("[1]", 3).error == FlowLoadError::NotObject);
}

TEST_CASE(urlEscaping)
{
    // In "%41%2f" the first escape is kept, but the lower-case "f" makes the second "%" an
    // ordinary character, written as "%25". Capacity 4 leaves three bytes for text, enough for
    // "abc" or for one escaped space.
    struct Row
    {
        const char *in;
        unsigned capacity;
        int everyPercent;
        const char *out;
    } rows[] = {
        {"a b/c", 64, 0, "a%20b/c"},   {"\xe8\xaf\x9d", 64, 0, "%E8%AF%9D"},
        {"%41%2f", 64, 0, "%41%252f"}, {"%41", 64, 1, "%2541"},
        {"abcdef", 4, 0, "abc"},       {"  a", 4, 0, "%20"},
    };
    for (const Row &r : rows) {
        check::setRow(r.in);
        char out[64];
        // The filler is not zero, so the string comparison below holds only if the function writes
        // the terminator itself.
        std::memset(out, 'x', sizeof out);
        // A null end means that the source runs to its zero byte.
        const unsigned n = vx_url_escape(r.in, nullptr, out, r.capacity, r.everyPercent);
        CHECK_EQ(std::string(out), std::string(r.out));
        CHECK_EQ(n, static_cast<unsigned>(std::strlen(r.out)));
    }
}

TEST_CASE(bufferGrowsFromCallerStorage)
{
    char initial[4];
    vx_buffer buf;
    vx_buffer_init(&buf, initial, sizeof initial, 0);
    CHECK(vx_buffer_append(&buf, "ab", 2));
    CHECK(buf.data == initial);
    // 2 + 4 = 6 bytes do not fit the 4-byte area, so the data moves to other storage; the check of
    // "abcdef" shows that the first two bytes moved along.
    CHECK(vx_buffer_append(&buf, "cdef", 4));
    CHECK(buf.data != initial);
    int length = 0;
    CHECK_EQ(std::string(vx_buffer_cstr(&buf, &length)), std::string("abcdef"));
    CHECK_EQ(length, 6);
    vx_buffer_free(&buf);
}

TEST_CASE(httpOverPlatformSockets)
{
    // Comes before the first server is built: Windows Sockets must be started in a process before
    // any socket call, and LoopbackServer does not start it.
    CHECK_EQ(vx_net_startup(), 0);
    // In rows with Hold the server sends no close, so the client must find the end of the reply
    // itself, from Content-Length 5 or from the zero-size chunk. "EXTRA" lies beyond the five
    // bytes and must not reach the body. The bad chunk has "XY" where the line end after its 4
    // bytes belongs.
    struct Row
    {
        const char *name;
        const char *method;
        const char *path;
        const char *body;
        const char *reply;
        LoopbackServer::After after;
        int readTimeout;
        // The HTTP status when a reply arrived, else an error code; 0 when the server closed
        // without sending anything.
        int result;
        // Null where the body is not checked.
        const char *replyBody;
        // The start of what the server must have received; an empty path has to be sent as "/".
        const char *requestLine;
    } rows[] = {
        {"content length, connection held", "GET", "/cli?key=k&cmd=bgapi", "",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", LoopbackServer::After::Hold,
         5000, 200, "hello", "GET /cli?key=k&cmd=bgapi HTTP/1.1\r\n"},
        {"read to the close", "POST", "/upload?type=flow", "{\"flow\":{}}",
         "HTTP/1.0 201 Created\r\n\r\nname-1", LoopbackServer::After::Close, 5000, 201, "name-1",
         "POST /upload?type=flow HTTP/1.1\r\n"},
        {"chunked", "GET", "", "",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n",
         LoopbackServer::After::Hold, 5000, 200, "abcdefghi", "GET / HTTP/1.1\r\n"},
        {"bad chunk", "GET", "/", "",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
         "4\r\nabcdXY",
         LoopbackServer::After::Hold, 5000, VX_HTTP_BAD_CHUNK, nullptr, "GET / HTTP/1.1\r\n"},
        {"silent server times out", "GET", "/", "", "", LoopbackServer::After::Hold, 300,
         VX_HTTP_TIMEOUT, "", "GET / HTTP/1.1\r\n"},
        {"closed at once", "GET", "/", "", "", LoopbackServer::After::Close, 5000, 0, "",
         "GET / HTTP/1.1\r\n"},
    };
    for (const Row &r : rows) {
        check::setRow(r.name);
        // A new server for each row, since one instance accepts a single connection.
        LoopbackServer server(r.reply, r.after);
        CHECK(server.port() != 0);
        // The upper-case scheme checks that its case does not matter.
        const std::string url =
            "HTTP://127.0.0.1:" + std::to_string(server.port()) + std::string(r.path);
        char body[64] = {};
        // Holds the room in body before the call and the number of bytes received after it.
        unsigned bodySize = sizeof body;
        const unsigned bodyLength = static_cast<unsigned>(std::strlen(r.body));
        const int rc = vx_http_request(url.c_str(), r.method, 2000, r.readTimeout, nullptr, nullptr,
                                       body, &bodySize, nullptr, r.body, bodyLength);
        CHECK_EQ(rc, r.result);
        if (r.replyBody)
            CHECK_EQ(std::string(body, bodySize), std::string(r.replyBody));
        // Must follow the client call, because it waits for the server thread, which waits for a
        // connection. In rows with Hold it returns only when the client has closed its side, so a
        // client that kept the socket open would hang here.
        const std::string request = server.request();
        CHECK_EQ(request.substr(0, std::strlen(r.requestLine)), std::string(r.requestLine));
        // The port belongs in the Host header because it is not the default one.
        const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
        CHECK(request.find(host) != std::string::npos);
        if (bodyLength) {
            CHECK(request.find("Content-Length: " + std::to_string(bodyLength) + "\r\n")
                  != std::string::npos);
            // The body is the last thing sent, so it must be the tail of the request.
            CHECK_EQ(request.substr(request.size() - bodyLength), std::string(r.body));
        } else {
            // A request without a body carries no length header at all.
            CHECK(request.find("Content-Length") == std::string::npos);
        }
    }
    check::setRow("nothing listening");
    // The port was bound and released again, so the connection is refused and the client reports a
    // connect error, not a timeout.
    const std::string refused = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
    CHECK_EQ(vx_http_get(refused.c_str(), 2000, 2000, nullptr, nullptr), int(VX_HTTP_CONNECT));
    check::setRow("other scheme");
    CHECK_EQ(vx_http_get("https://127.0.0.1/", 2000, 2000, nullptr, nullptr),
             int(VX_HTTP_BAD_SCHEME));
    vx_net_cleanup();
}

TEST_CASE(secretsRoundTripAndRefuseDamage)
{
    TempDir dir;
    // Selects the key file on every platform, and the next line puts that file in the case's own
    // folder, so it is removed with it.
    setSecretBackend(SecretBackend::KeyFile);
    setSecretKeyFilePath(dir.file("vxsoft/Talvane.masterkey"));

    // The explicit length 3 keeps the zero byte and the "b" after it; the other keys cover plain
    // text, characters outside ASCII and an empty secret.
    const std::string keys[] = {"access-key-0123456789", std::string("a\0b", 3),
                                "\xe5\xaf\x86\xe9\x92\xa5", ""};
    for (const std::string &key : keys) {
        // show() writes the zero byte as "\x00"; the raw key would cut the row name short when it
        // is printed as a C string.
        check::setRow(check::show(key));
        const std::string sealed = protectSecret(key);
        CHECK(isProtectedSecret(sealed));
        // Applies to the 21-character key only. A short key might turn up in the sealed text by
        // chance, and an empty one is found in any text.
        if (key.size() > 8)
            CHECK(sealed.find(key) == std::string::npos);
        // Starts filled, so the empty key passes only if the old content is replaced.
        std::string plain = "left over";
        CHECK_EQ(unprotectSecret(sealed, &plain), 0);
        CHECK_EQ(plain, key);
        // Each sealing is fresh, so equal keys do not show as equal texts.
        CHECK(protectSecret(key) != sealed);

        // The sealed bytes end in the cipher text and its seal on every platform.
        std::string damaged = sealed;
        char &c = damaged[damaged.size() - 6];
        // Picks a letter that differs from the present one, so the text is damaged in every case.
        c = c == 'A' ? 'B' : 'A';
        CHECK_EQ(unprotectSecret(damaged, &plain), -1);
        // A failed call clears the output as well, so no earlier secret stays in it.
        CHECK(plain.empty());
        // A text cut short by four characters must fail just like an altered one.
        CHECK_EQ(unprotectSecret(sealed.substr(0, sealed.size() - 4), &plain), -1);
    }
    check::setRow("plain text");
    std::string plain;
    CHECK(!isProtectedSecret("plain-key"));
    CHECK_EQ(unprotectSecret("plain-key", &plain), -1);
    // A null output is refused even though the sealed text is valid.
    CHECK_EQ(unprotectSecret(protectSecret("k"), nullptr), -1);
    CHECK(secretStoreState() == SecretStoreState::Ready);
    setSecretKeyFilePath(std::string());
}

// A file name outside ASCII exercises the UTF-8 paths of the file layer.
TEST_CASE(voiceImportRewritesInPlace)
{
    TempDir dir;
    const std::string path = dir.file("\xe8\xaf\xad\xe9\x9f\xb3 prompt.wav");
    writeBytes(path, stereoWave());
    // Starts at a value other than the expected one, so the check below proves that the call set
    // it.
    VoiceImportResult outcome = VoiceImportRefused;
    size_t kept = 0;
    CHECK(importVoiceFile(path.c_str(), &outcome, &kept));
    CHECK(outcome == VoiceImportDone);
    const std::string out = readBytes(path);
    CHECK_EQ(out.substr(0, 4), std::string("RIFF"));
    // The read helpers do not check bounds, and the last field read here ends at byte 44.
    if (out.size() >= 44) {
        CHECK_EQ(readLe16(out, 22), 1u);    // mono
        CHECK_EQ(readLe32(out, 24), 8000u); // 8 kHz
        CHECK_EQ(readLe16(out, 34), 16u);   // 16-bit
        // One channel of 16-bit samples takes two bytes for each sample kept.
        CHECK_EQ(static_cast<unsigned long long>(readLe32(out, 40)),
                 static_cast<unsigned long long>(kept * 2));
        // The silence at both ends is gone: about the 0.2 s of sound remains.
        CHECK(kept > 1400 && kept < 1800);
    }
    // Nothing is left beside the file.
    CHECK_EQ(static_cast<int>(std::distance(fs::directory_iterator(fs::u8path(dir.file(""))),
                                            fs::directory_iterator())),
             1);

    // A refused file must keep its bytes, since the import otherwise rewrites it in place.
    const std::string notWave = dir.file("notes.wav");
    writeBytes(notWave, "not a wave file");
    CHECK(!importVoiceFile(notWave.c_str(), &outcome));
    CHECK(outcome == VoiceImportRefused);
    CHECK_EQ(readBytes(notWave), std::string("not a wave file"));
    CHECK(!importVoiceFile(dir.file("missing/x.wav").c_str(), &outcome));

    check::setRow("write into a missing folder");
    // The samples are valid, so only the missing folder can make the write fail.
    const int16_t samples[2] = {1, 2};
    CHECK_EQ(writeWaveFile(dir.file("missing/y.wav").c_str(), samples, 2), -1);
}

// The file layer the save and the voice import share: whole replacement, hard links written in
// place, protected files and folders refused, bounded reads.
TEST_CASE(fileLayerReplacesAndReads)
{
    TempDir dir;
    const std::string path = dir.file("\xe8\xaf\x9d\xe6\x9c\xaf script.json");
    // 14 bytes: nine up to and including the line end, the zero byte and "tail". The zero shows
    // that content is handled by length and not as a C string.
    const std::string first = std::string("{\"a\": 1}\n\0tail", 14);
    ReplaceMode mode = ReplaceMode::None;

    check::setRow("new file");
    CHECK_EQ(replaceFileBytes(path.c_str(), first.data(), first.size(), &mode), 0);
    // A new file also reports Renamed, although there was nothing to replace.
    CHECK(mode == ReplaceMode::Renamed);
    std::string read = "left over";
    CHECK(readRegularFile(path.c_str(), 1000, &read) == ReadFileError::None);
    CHECK_EQ(read, first);
    // Kept for the comparison after the file has been replaced.
    const FileStamp before = fileStamp(path.c_str());
    CHECK(before.exists);
    CHECK_EQ(static_cast<unsigned long long>(before.size),
             static_cast<unsigned long long>(first.size()));

    check::setRow("content sum");
    uint64_t sum = 0;
    CHECK(contentSumOfFile(path.c_str(), &sum));
    // Adding the content as 5 and then 9 bytes must give the same sum as the file, so the sum
    // cannot depend on where pieces are split.
    ContentSum pieces;
    pieces.add(first.data(), 5);
    pieces.add(first.data() + 5, first.size() - 5);
    CHECK(sum == pieces.value());

    check::setRow("replaced");
    // Larger than the 4096-byte buffer used further down, so reading it in pieces takes at least
    // 18 calls.
    const std::string second(70000, 'x');
    CHECK_EQ(replaceFileBytes(path.c_str(), second.data(), second.size(), &mode), 0);
    CHECK(mode == ReplaceMode::Renamed);
    CHECK(readBytes(path) == second);
    CHECK(fileStamp(path.c_str()) != before);
    uint64_t replacedSum = 0;
    CHECK(contentSumOfFile(path.c_str(), &replacedSum));
    CHECK(replacedSum != sum);
    // Only the file itself is left in the folder.
    CHECK_EQ(static_cast<int>(std::distance(fs::directory_iterator(fs::u8path(dir.file(""))),
                                            fs::directory_iterator())),
             1);

    check::setRow("failed write");
    // The callback writes something and then reports failure. The target must keep its old
    // content, and the half-written data must not stay behind under another name.
    CHECK_EQ(replaceFileContents(path.c_str(),
                                 [](std::FILE *f) {
                                     std::fputs("partial", f);
                                     return false;
                                 }),
             -1);
    CHECK(readBytes(path) == second);
    CHECK_EQ(static_cast<int>(std::distance(fs::directory_iterator(fs::u8path(dir.file(""))),
                                            fs::directory_iterator())),
             1);

    check::setRow("bounded read");
    read = "left over";
    // The limit is inclusive: one byte below the size is refused and the exact size is accepted. A
    // refusal also empties the output.
    CHECK(readRegularFile(path.c_str(), second.size() - 1, &read) == ReadFileError::TooLarge);
    CHECK(read.empty());
    CHECK(readRegularFile(path.c_str(), second.size(), &read) == ReadFileError::None);
    CHECK(read == second);

    check::setRow("read in pieces");
    {
        RegularFileReader reader;
        CHECK(reader.open(path.c_str(), second.size()) == ReadFileError::None);
        CHECK_EQ(static_cast<unsigned long long>(reader.size()),
                 static_cast<unsigned long long>(second.size()));
        std::string pieces;
        char buf[4096];
        int64_t n;
        // read() gives the byte count, 0 at the end and a negative value on failure, so the value
        // of n left after the loop tells a complete read from a broken one.
        while ((n = reader.read(buf, sizeof buf)) > 0)
            pieces.append(buf, size_t(n));
        CHECK_EQ(static_cast<int>(n), 0);
        CHECK(reader.error() == ReadFileError::None);
        CHECK(pieces == second);
        RegularFileReader bounded;
        CHECK(bounded.open(path.c_str(), second.size() - 1) == ReadFileError::TooLarge);
        // A reader whose open was refused answers -1 and not 0, which a caller would take for an
        // empty file.
        CHECK_EQ(static_cast<int>(bounded.read(buf, sizeof buf)), -1);
    }

    check::setRow("load in pieces");
    {
        // The 100000-character name does not fit a small buffer, so a single token may span
        // several pieces; the byte order mark checks that it is also skipped when loading this
        // way.
        const std::string script =
            "\xEF\xBB\xBF{\"flow\":{\"" + std::string(100000, 'n') + "\":{}},\"lock\":true}";
        writeBytes(path, script);
        RegularFileReader reader;
        CHECK(reader.open(path.c_str(), 1 << 20) == ReadFileError::None);
        // The reader travels as an untyped pointer beside a lambda without captures and is cast
        // back inside it. It has to outlive this call.
        const FlowLoad loaded = loadFlowDocumentFrom(
            [](void *file, char *buffer, size_t capacity) {
                return static_cast<RegularFileReader *>(file)->read(buffer, capacity);
            },
            &reader, reader.size());
        // Loading the same bytes in one go gives the reference: both documents must serialise to
        // the same text.
        const FlowLoad whole = loadFlowDocument(script.data(), script.size());
        CHECK(loaded.error == FlowLoadError::None);
        CHECK_EQ(text(jv_serialize(loaded.document)), text(jv_serialize(whole.document)));
        jv_free(loaded.document);
        jv_free(whole.document);
        writeBytes(path, second);
    }

    check::setRow("hard link");
    const std::string other = dir.file("other name.json");
    // Renaming a new file over one name would leave the other name with the old content. The file
    // is therefore written in place, and both names show the new bytes. Going from 70000 bytes to
    // 14 also requires the old tail to be cut off.
    fs::create_hard_link(fs::u8path(path), fs::u8path(other));
    CHECK_EQ(replaceFileBytes(path.c_str(), first.data(), first.size(), &mode), 0);
    CHECK(mode == ReplaceMode::InPlace);
    CHECK_EQ(readBytes(path), first);
    CHECK(readBytes(other) == first);

    check::setRow("missing file");
    read = "left over";
    // Cleared first, so the value checked below comes from this call.
    errno = 0;
    const std::string missing = dir.file("missing.json");
    CHECK(readRegularFile(missing.c_str(), 1000, &read) == ReadFileError::OpenFailed);
    CHECK_EQ(errno, ENOENT);
    CHECK(read.empty());
    CHECK(!fileStamp(missing.c_str()).exists);
    CHECK(!contentSumOfFile(missing.c_str(), &sum));
    CHECK(openRegularFile(missing.c_str()).file == nullptr);
    CHECK_EQ(replaceFileBytes(dir.file("missing/x.json").c_str(), "a", 1, &mode), -1);
    // The previous row left InPlace here, so None shows that a failed call sets the mode too.
    CHECK(mode == ReplaceMode::None);

    check::setRow("folder");
    const std::string folder = dir.file("folder");
    fs::create_directory(fs::u8path(folder));
    read = "left over";
    CHECK(readRegularFile(folder.c_str(), 1000, &read) == ReadFileError::NotRegular);
    CHECK(read.empty());
    const OpenedFile opened = openRegularFile(folder.c_str());
    CHECK(opened.file == nullptr);
    CHECK(opened.error == ReadFileError::NotRegular);
    // The error alone is the same for a folder and a device; this flag tells them apart.
    CHECK(opened.folder);
    errno = 0;
    CHECK_EQ(replaceFileBytes(folder.c_str(), "a", 1, &mode), -1);
    CHECK_EQ(errno, EISDIR);
    CHECK(fs::is_directory(fs::u8path(folder)));
    VoiceImportResult outcome = VoiceImportDone;
    CHECK(!importVoiceFile(folder.c_str(), &outcome));
    // For a folder the import reports that it could not open the file, not that it refused the
    // content.
    CHECK(outcome == VoiceImportOpenFailed);
    CHECK_EQ(errno, EISDIR);

    check::setRow("device");
#ifdef _WIN32
    const char *device = "NUL";
#else
    const char *device = "/dev/null";
#endif
    // The device exists and could be opened, but it has no fixed content to read or replace, so it
    // is turned away by its kind.
    CHECK(readRegularFile(device, 1000, &read) == ReadFileError::NotRegular);
    const OpenedFile deviceOpened = openRegularFile(device);
    CHECK(deviceOpened.file == nullptr);
    CHECK(deviceOpened.error == ReadFileError::NotRegular);
    CHECK(!deviceOpened.folder);

    check::setRow("read-only file");
    const std::string locked = dir.file("locked.json");
    writeBytes(locked, "kept");
    // Removes the write permission for everyone. On POSIX a rename needs write access to the
    // folder, not to the file, so the expected EACCES has to come from looking at the file itself.
    fs::permissions(fs::u8path(locked),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    errno = 0;
    CHECK_EQ(replaceFileBytes(locked.c_str(), "new", 3, &mode), -1);
    CHECK_EQ(errno, EACCES);
    CHECK_EQ(readBytes(locked), std::string("kept"));
    // Given back before the folder is removed, because Windows does not delete read-only files.
    fs::permissions(fs::u8path(locked), fs::perms::owner_write, fs::perm_options::add);

    check::setRow("not UTF-8");
    // The bytes 0xff and 0xfe never occur in UTF-8; such a name must end in the same error as a
    // file that cannot be found.
    CHECK(readRegularFile("\xff\xfe.json", 1000, &read) == ReadFileError::OpenFailed);
}
