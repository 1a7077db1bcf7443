#pragma once
// The two voice-server operations: uploading the flow document and asking the server to place a
// test call. The requests return what happened and show nothing, so the command line tool uses
// them as they are; the editor adds its message boxes (app/serveractions.h).

#include <QByteArray>
#include <QString>

#include <atomic>

// Limit for connecting and for each wait for reply data, in milliseconds.
constexpr int kServerTimeoutMs = 5000;
// Limit for the whole exchange after connecting, in milliseconds: a server that trickles its
// reply must not hold the tool or the editor's request for ever.
constexpr int kServerDeadlineMs = 30000;

// The limits a request runs under, and how to stop it.
struct ServerLimits
{
    int connectMs = kServerTimeoutMs;
    int waitMs = kServerTimeoutMs;             // each wait for reply data
    int deadlineMs = kServerDeadlineMs;        // sending the request and receiving the whole reply
    const std::atomic<bool> *cancel = nullptr; // stops the request when it turns true; not owned
};

struct ServerReply
{
    bool sent = false; // false when the request was refused before anything was sent
    int code = 0;      // the HTTP status, or the client's negative result code
    QString text;      // the reply body as UTF-8 up to its first zero byte
    bool cut = false; // text is not the whole body: it stopped at a zero byte or the request failed
    QString message;  // what to show the user: the result message, or why nothing was sent
};

// The limits the editor and the command line tool run their requests under: the defaults, with
// the whole exchange's limit taken from TALVANE_REPLY_DEADLINE_MS (milliseconds, above 0) when
// that is set.
ServerLimits configuredServerLimits();
// The connect and wait limit configuredServerLimits gives: kServerTimeoutMs, unless a test set
// another so as to take a time-out as an event instead of waiting five seconds for it; 0 or less
// puts it back.
void setServerWaitMs(int ms);

// text in UTF-8, URL-escaped as the requests send their fields (letters and digits stay as typed,
// an existing upper-case %XX escape is kept).
QByteArray urlEscaped(const QString &text);
// "http://" + address, unless address already begins with "http://".
QString serverBaseAddress(const QString &address);
// The upload URL for body, which it names by its md5Hex (base/digest.h); key and number are
// URL-escaped (letters and digits stay as typed).
QByteArray uploadUrl(const QString &address, const QString &key, const QString &number,
                     const QByteArray &body);
// The dial string: the extension as typed when it begins with "sofia" or "line", else
// "user/" + extension.
QString dialString(const QString &extension);
// False when field would change the structure of the server command it is put into (white
// space, line breaks and other control characters, ",", "{", "}", quotes).
bool isSafeCommandField(const QString &field);
// The originate command for the extension and flow, in UTF-8 (not cut, not escaped).
QByteArray originateCommand(const QString &extension, const QString &flowName);
// The test-call URL; empty when a field is unsafe or the command does not fit the server's
// 1023-byte limit, with the reason (Chinese, for the user) in *why when why is not null.
QByteArray callUrl(const QString &extension, const QString &flowName, const QString &address,
                   const QString &key, QString *why = nullptr);
// "code:%1\n result:%2" with the result code and the reply text.
QString resultMessage(int code, const QString &reply);
// A Chinese sentence saying what went wrong for a result code that is no HTTP status (the
// client's negative codes, 0 for no reply, 1 for a reply that is not HTTP); empty otherwise.
QString resultExplanation(int code);
// What to show of reply: its message, with the sentence explaining a failed request, or one
// saying that a reply holding the access key names no flow; the access key's forms hidden (a
// server may echo the request path, key and all), also where the text was cut inside one.
QString shownReplyMessage(const ServerReply &reply, const QString &key);
// The flow's name on the server from an upload's reply: its text for status 200, unless that
// holds the access key or (where cut) its beginning; empty otherwise.
QString uploadedFlowName(const ServerReply &reply, const QString &key);

// POSTs body as the flow document; shows nothing.
ServerReply requestUpload(const QString &address, const QString &key, const QString &number,
                          const QByteArray &body, const ServerLimits &limits = ServerLimits());
// GETs the originate command for a test call; shows nothing. A refused request (unsafe or too
// long fields) is not sent and carries the reason as its message.
ServerReply requestCall(const QString &extension, const QString &flowName, const QString &address,
                        const QString &key, const ServerLimits &limits = ServerLimits());
