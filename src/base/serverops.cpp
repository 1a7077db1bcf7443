/*
 * Builds the upload and test-call requests for the voice server, runs them and turns the outcome
 * into text for the user. Both request functions take the same path: a URL builder puts the
 * escaped key into the address, httpLimits hands that URL's buffer to the exchange to be wiped
 * after sending, and finish packs the reply area into a ServerReply. The text and message in that
 * reply are not yet redacted, so what is displayed should come from shownReplyMessage, and an
 * uploaded flow's name from uploadedFlowName. The only state kept between calls is the wait limit,
 * which setServerWaitMs changes and configuredServerLimits reads.
 */
#include "base/serverops.h"

#include "base/digest.h"
#include "base/redaction.h"
#include "net/vx_http.h"
#include "net/vx_url.h"
#include "secret/secret.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace {
constexpr unsigned kReplyArea = 1024;
constexpr int kCommandLimit = 1023;
// Read where the request runs, on a thread of its own in the editor.
std::atomic<int> s_serverWaitMs{kServerTimeoutMs};
} // namespace

void setServerWaitMs(int ms)
{
    s_serverWaitMs = ms > 0 ? ms : kServerTimeoutMs;
}

ServerLimits configuredServerLimits()
{
    ServerLimits limits;
    limits.connectMs = s_serverWaitMs;
    limits.waitMs = s_serverWaitMs;
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TALVANE_REPLY_DEADLINE_MS", &ok);
    // ok is false when the variable is unset or not an integer; then, as for 0 or a negative
    // number, the default of 30000 ms stays.
    if (ok && ms > 0)
        limits.deadlineMs = ms;
    return limits;
}

QByteArray urlEscaped(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    // Room for the worst case, where each byte becomes three characters (a space becomes %20),
    // plus the terminating zero: 4 bytes of text get an area of 13.
    std::vector<char> area(static_cast<size_t>(utf8.size()) * 3 + 1);
    unsigned n = vx_url_escape(utf8.constData(), nullptr, area.data(),
                               static_cast<unsigned>(area.size()), 0);
    QByteArray escaped(area.data(), static_cast<int>(n));
    // The text is the access key more often than not.
    wipeSecret(utf8);
    wipeSecretBytes(area.data(), area.size());
    return escaped;
}

QString serverBaseAddress(const QString &address)
{
    return address.startsWith(QLatin1String("http://")) ? address
                                                        : QStringLiteral("http://") + address;
}

// base + between + the URL-escaped key + after, made in one allocation so that no partial
// concatenation leaves a copy of the key behind; the escaped key is wiped.
static QByteArray urlWithKey(const QByteArray &base, const char *between, const QString &key,
                             const QByteArray &after)
{
    QByteArray escapedKey = urlEscaped(key);
    QByteArray url;
    url.reserve(base.size() + static_cast<int>(std::strlen(between)) + escapedKey.size()
                + after.size());
    url.append(base).append(between).append(escapedKey).append(after);
    wipeSecret(escapedKey);
    return url;
}

QByteArray uploadUrl(const QString &address, const QString &key, const QString &number,
                     const QByteArray &body)
{
    // The name is the digest of the body, so the same document is uploaded under the same name
    // each time.
    return urlWithKey(serverBaseAddress(address).toUtf8(), "/upload?type=flow&key=", key,
                      "&name=" + md5Hex(body) + "&number=" + urlEscaped(number));
}

QString dialString(const QString &extension)
{
    // Only the beginning is compared: "sofia/x" passes unchanged, while "1000" becomes
    // "user/1000".
    if (extension.startsWith(QLatin1String("sofia")) || extension.startsWith(QLatin1String("line")))
        return extension;
    return QStringLiteral("user/") + extension;
}

bool isSafeCommandField(const QString &field)
{
    // Such characters are refused, not escaped, because they separate the parts of the command: a
    // comma in the flow name would end the cti_robot entry and start another one before park.
    for (const QChar c : field) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char(',')
            || c == QLatin1Char('{') || c == QLatin1Char('}') || c == QLatin1Char('"')
            || c == QLatin1Char('\'') || c == QChar(0x2028) || c == QChar(0x2029))
            return false;
    }
    return true;
}

QByteArray originateCommand(const QString &extension, const QString &flowName)
{
    // For extension "1000" and flow "abc" this gives: originate {park_timeout=60000000}user/1000
    // cti_robot:abc,park inline
    return "originate {park_timeout=60000000}" + dialString(extension).toUtf8()
           + " cti_robot:" + flowName.toUtf8() + ",park inline";
}

QByteArray callUrl(const QString &extension, const QString &flowName, const QString &address,
                   const QString &key, QString *why)
{
    if (!isSafeCommandField(extension) || !isSafeCommandField(flowName)) {
        if (why)
            *why = QStringLiteral("分机号和流程名称不能包含空白、逗号、花括号、引号或换行，"
                                  "呼叫请求未发送。");
        return QByteArray();
    }
    const QByteArray command = originateCommand(extension, flowName);
    // The command is escaped as a whole, because its own spaces would otherwise break the request
    // line.
    const QByteArray argument = urlEscaped(QString::fromUtf8(command));
    // The server takes at most 1023 bytes; cutting would call another flow or extension.
    if (command.size() > kCommandLimit || argument.size() > kCommandLimit) {
        if (why)
            *why = QStringLiteral("分机号和流程名称过长，呼叫请求未发送。");
        return QByteArray();
    }
    return urlWithKey(serverBaseAddress(address).toUtf8(), "/cli?key=", key,
                      "&cmd=bgapi&arg=" + argument);
}

QString resultMessage(int code, const QString &reply)
{
    return QStringLiteral("code:%1\n result:%2").arg(code).arg(reply);
}

QString resultExplanation(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("服务器的回复不是 HTTP 回复，请检查地址和端口。");
    case 0:
        return QStringLiteral("服务器没有回复就关闭了连接。");
    case -1:
        return QStringLiteral("服务器地址必须以 http:// 开头。");
    case -2:
        return QStringLiteral("服务器地址过长。");
    case -3:
        return QStringLiteral("请求过长，请缩短地址、密钥或编号。");
    case -4:
        return QStringLiteral("无法连接服务器，请检查地址、端口和网络。");
    case -5:
        return QStringLiteral("发送请求失败，连接已中断。");
    case -6:
        return QStringLiteral("发送流程内容失败，连接已中断。");
    case -7:
        // The 1023 in this text is kReplyArea - 1, the size both requests offer for the reply;
        // change them together.
        return QStringLiteral("服务器的回复过长（超过 1023 字节）。");
    case -8:
        return QStringLiteral("等待服务器回复时连接出错。");
    case -9:
        return QStringLiteral("等待服务器回复超时。");
    case -11:
        return QStringLiteral("服务器的回复格式有误（分块编码错误）。");
    case -13:
        return QStringLiteral("请求已取消。");
    case -12:
        return QStringLiteral("服务器的回复不完整：连接在回复结束前断开。");
    // An HTTP status such as 200 or 404 ends here with an empty text, which shownReplyMessage
    // takes as having nothing to add.
    default:
        return code < 0 ? QStringLiteral("请求失败。") : QString();
    }
}

// The reply's text with the access key hidden, the end too when the text was cut.
static QString shownReplyText(const ServerReply &reply, const QString &key)
{
    return redactSecret(reply.text, key, reply.cut ? TextEnd::Cut : TextEnd::Whole);
}

QString uploadedFlowName(const ServerReply &reply, const QString &key)
{
    // Redaction doubles as the test for the key: if hiding it changes the text, the reply held the
    // key or, where cut, the start of it.
    if (!reply.sent || reply.code != 200 || shownReplyText(reply, key) != reply.text)
        return QString();
    return reply.text;
}

QString shownReplyMessage(const ServerReply &reply, const QString &key)
{
    // Must come first: a refused request still has code 0, which resultExplanation would describe
    // as a server that closed the connection without replying.
    if (!reply.sent)
        return redactSecret(reply.message, key);
    const QString shownText = shownReplyText(reply, key);
    QString text = resultMessage(reply.code, shownText);
    QString why = resultExplanation(reply.code);
    // The same condition under which uploadedFlowName withholds a name from a 200 reply, so the
    // user learns why there is none.
    if (why.isEmpty() && reply.code == 200 && shownText != reply.text)
        why = QStringLiteral("服务器的回复中含有访问密钥，不能用作流程名称。");
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return redactSecret(text, key);
}

static ServerReply finish(int code, const char *area, unsigned size)
{
    ServerReply r;
    r.sent = true;
    r.code = code;
    // Needs a zero byte inside the area. Both callers guarantee it by zeroing the whole area and
    // offering the exchange one byte less than it holds.
    const size_t length = std::strlen(area);
    r.text = QString::fromUtf8(area, static_cast<int>(length));
    // size is the body's length after the exchange. A body of 7 bytes with a zero at index 3 gives
    // length 3, so the text counts as cut.
    r.cut = code < 0 || length < size;
    r.message = resultMessage(code, r.text);
    return r;
}

// The exchange's limits; url (which carries the key) is wiped once the request is sent.
static vx_http_limits httpLimits(const ServerLimits &limits, QByteArray &url)
{
    vx_http_limits l;
    l.connect_timeout_ms = limits.connectMs;
    l.read_timeout_ms = limits.waitMs;
    l.deadline_ms = limits.deadlineMs;
    l.cancel = limits.cancel;
    // data() first detaches url from any shared copy, so this points to url's own buffer. The
    // caller must keep url alive and unchanged until the exchange returns.
    l.wipe_after_send = url.data();
    l.wipe_length = static_cast<unsigned>(url.size());
    return l;
}

ServerReply requestUpload(const QString &address, const QString &key, const QString &number,
                          const QByteArray &body, const ServerLimits &limits)
{
    QByteArray url = uploadUrl(address, key, number, body);
    wipeDeadStack(); // where the escaping ran
    char area[kReplyArea] = {};
    unsigned size = kReplyArea - 1; // the last byte stays zero
    // Comes before url.constData() below, so that the address sent and the bytes wiped are the
    // same buffer even if data() had to detach.
    const vx_http_limits l = httpLimits(limits, url);
    const int code = vx_http_exchange(url.constData(), "POST", &l, nullptr, nullptr, area, &size,
                                      "Content-Type: application/json\r\n", body.constData(),
                                      static_cast<unsigned>(body.size()));
    ServerReply reply = finish(code, area, size);
    // A server may echo the request, key and all.
    wipeSecretBytes(area, sizeof area);
    return reply;
}

ServerReply requestCall(const QString &extension, const QString &flowName, const QString &address,
                        const QString &key, const ServerLimits &limits)
{
    ServerReply refused;
    // On refusal callUrl writes its reason straight into refused, whose other fields keep their
    // defaults: sent false, code 0, no text.
    QByteArray url = callUrl(extension, flowName, address, key, &refused.message);
    wipeDeadStack(); // where the escaping ran
    if (url.isEmpty())
        return refused;
    char area[kReplyArea] = {};
    unsigned size = kReplyArea - 1;
    const vx_http_limits l = httpLimits(limits, url);
    const int code = vx_http_exchange(url.constData(), "GET", &l, nullptr, nullptr, area, &size,
                                      nullptr, nullptr, 0);
    ServerReply reply = finish(code, area, size);
    wipeSecretBytes(area, sizeof area);
    return reply;
}
