#pragma once
// Listening to a script's voice files in the editor. The files are decoded with the project's own
// WAV reader to what the voice server plays (8 kHz mono 16-bit, voice/voiceimport.h) on a worker
// thread, so a long file never holds up the window, and then played through Qt Multimedia's audio
// output one after the other. Whatever keeps a file from being heard (no such file, a format the
// reader refuses, no audio output) is reported as a sentence for the user, never as silence.

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <memory>

class QBuffer;
class QThreadPool;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
class QAudioSink;
using TalvaneAudioOutput = QAudioSink;
#else
class QAudioOutput;
using TalvaneAudioOutput = QAudioOutput;
#endif

class PromptPlayer : public QObject
{
    Q_OBJECT

public:
    explicit PromptPlayer(QObject *parent = nullptr);
    ~PromptPlayer() override;

    // Plays the files at paths in order, stopping what plays now. A path that is empty stands for
    // a name found in none of the voice folders; names holds what the script calls each file, for
    // the messages (paths themselves when empty).
    void play(const QStringList &paths, const QStringList &names = {});
    // Stops at once; nothing more of the files is played. Emits stopped when something played.
    void stop();
    bool isPlaying() const { return m_active; }

    // The file playing now (its index in the last play's list); -1 when none.
    int current() const { return m_current; }
    // The bytes of the file playing now, and how much of it the output has played so far.
    qint64 bytesOfCurrent() const;
    qint64 processedMicroseconds() const;
    // The output's state, as QAudio::State; QAudio::StoppedState without an output.
    int outputState() const;

    // The sentence for a file that is in none of the voice folders, or that cannot be decoded.
    static QString missingMessage(const QString &name);
    static QString unplayableMessage(const QString &name);
    static QString noDeviceMessage();
    static QString deviceErrorMessage();

signals:
    // File index of the last play's list begins to sound.
    void fileStarted(int index);
    // The output played file index to its end, microseconds of sound in all.
    void filePlayed(int index, qint64 microseconds);
    // Every file was played to its end.
    void finished();
    // Playing stopped before the end on stop().
    void stopped();
    // A file cannot be played; what was to follow it is not played either.
    void failed(const QString &message);

private:
    void decodeNext();
    void startOutput(unsigned generation, QByteArray pcm);
    void onStateChanged(int state);
    void afterStateChange(int state);
    void fail(const QString &message);
    void releaseOutput();

    QStringList m_paths;
    QStringList m_names;
    int m_current = -1;
    bool m_active = false;
    unsigned m_generation = 0;   // of the play under way; a decode of an earlier one is dropped
    QBuffer *m_buffer = nullptr; // owned through the QObject parent
    TalvaneAudioOutput *m_output = nullptr; // owned through the QObject parent
    // Last member: destroyed first, waiting for a decode before the rest goes.
    std::unique_ptr<QThreadPool> m_pool;
};
