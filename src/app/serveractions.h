#pragma once
// The window's two server buttons: the requests of base/serverops.h off the GUI thread, with the
// editor's busy indication and message boxes (through Prompts), and the access key's store behind
// the key field. No text shown here holds the access key.

#include "base/serverops.h"
#include "base/serversettings.h"

#include <QString>
#include <atomic>
#include <functional>

// How long a request runs before its busy box with the cancel button appears, in milliseconds.
constexpr int kCancelAfterMs = 1000;
// The wait before the busy box that requests use: kCancelAfterMs, unless a test set another so
// as to take the box as an event instead of waiting the time for it; 0 or less puts it back.
int cancelBoxDelayMs();
void setCancelBoxDelayMs(int ms);

struct RequestRun
{
    enum State {
        Finished,  // the request ended; reply holds its result
        Cancelled, // the user stopped waiting (or the application quit); nothing to show
        Busy,      // another request was still running: this one was not started
    };
    State state = Finished;
    ServerReply reply;
};

// Runs request on a thread of its own while the event loop keeps running, with the wait cursor
// and, after cancelBoxDelayMs(), a busy box (busyText) whose button stops the waiting. On a cancel
// the flag handed to request turns true; request is to give up then (the socket layer does
// within 50 ms, closing its socket), and its thread is joined. Its result is dropped. One
// request at a time.
RequestRun
runServerRequest(const QString &busyText,
                 const std::function<ServerReply(const std::atomic<bool> &cancel)> &request);
// Whether a request of runServerRequest is under way.
bool serverRequestRunning();

// Uploads the current document (compact JSON), shows the result in an information box (with a
// sentence explaining a failure) and returns the reply text (the flow's name on the server) for
// status 200 unless it holds the access key (uploadedFlowName), else an empty text. A cancelled
// upload shows nothing and returns an empty text.
QString uploadFlow(const QString &address, const QString &key, const QString &number);
// Sends body (a compact flow document) as uploadFlow sends the document and shows the result the
// same way; a cancelled or refused run shows nothing. The run says what happened.
RequestRun uploadFlowBytes(const QString &address, const QString &key, const QString &number,
                           const QByteArray &body);
// Asks the server to call extension with flowName; shows a warning unless the reply begins with
// "+OK" (also when the request was refused before sending).
void testCall(const QString &extension, const QString &flowName, const QString &address,
              const QString &key);

// The stored access key for the key field. When it cannot be read, says why: for a damaged key
// store it offers to start a new one (the old key is lost either way). Empty then.
QString loadAccessKey();
// Stores key as the remembered access key. When the key store is damaged, offers to start a new
// one and stores key in it; warns when the key is not stored. True when it was stored.
bool storeAccessKey(const QString &key);
// A server profile's own key (ServerProfiles::readKey and setKey), asked of the keyring on a
// thread of its own as loadAccessKey and storeAccessKey ask it, with core files off first.
ServerSettings::KeyRead readProfileKey(const QString &profile, QString *key);
bool writeProfileKey(const QString &profile, const QString &key);
