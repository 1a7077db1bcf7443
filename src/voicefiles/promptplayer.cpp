/*
 * Plays a list of voice files one after another, each decoded on a worker thread and then sent to
 * a fresh audio output. play calls decodeNext, whose result returns through the event loop to
 * startOutput; when the output goes idle at the end of its buffer, afterStateChange calls
 * decodeNext for the next file. m_generation ties these delayed steps together: it rises with
 * every decode, stop and failure, and a queued step carrying an older number does nothing. The
 * member state belongs to the player's own thread; the worker only carries a path and a number.
 */
#include "voicefiles/promptplayer.h"

#include "voice/voiceimport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#else
#include <QAudioDeviceInfo>
#include <QAudioOutput>
#endif

#include <vector>

namespace {

QAudioFormat voiceFormat()
{
    QAudioFormat f;
    // Must agree with the bytes decodeVoiceFile builds: at 8000 mono samples of 2 bytes, one
    // second takes 16000 bytes.
    f.setSampleRate(8000);
    f.setChannelCount(1);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    f.setSampleFormat(QAudioFormat::Int16);
#else
    f.setSampleSize(16);
    f.setSampleType(QAudioFormat::SignedInt);
    f.setByteOrder(QAudioFormat::LittleEndian);
    f.setCodec(QStringLiteral("audio/pcm"));
#endif
    return f;
}

// The decoded samples as the output's bytes; empty when the file cannot be decoded.
QByteArray decodeVoiceFile(const QString &path)
{
    std::vector<int16_t> samples;
    // A file that decodes to no samples is treated like an unreadable one, because startOutput
    // takes an empty array as failure.
    if (loadVoiceSamples(QFile::encodeName(path).constData(), &samples) != 0 || samples.empty())
        return {};
    QByteArray pcm(int(samples.size() * sizeof(int16_t)), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Converted to unsigned so the bits can be split plainly, low byte first: -2 becomes
        // 0xFFFE and is stored as FE, FF.
        const uint16_t v = uint16_t(samples[i]);
        pcm[int(2 * i)] = char(v & 0xFF);
        pcm[int(2 * i + 1)] = char(v >> 8);
    }
    return pcm;
}

} // namespace

PromptPlayer::PromptPlayer(QObject *parent)
    : QObject(parent), m_pool(std::make_unique<QThreadPool>())
{
    // Decodes run one at a time. One that has been superseded still runs to its end before the
    // next begins, and its result is then dropped.
    m_pool->setMaxThreadCount(1);
}

PromptPlayer::~PromptPlayer()
{
    // A running decode uses this object to queue its result, so it has to end before anything is
    // torn down. Results still queued are discarded with the object.
    m_pool->waitForDone();
    releaseOutput();
}

QString PromptPlayer::missingMessage(const QString &name)
{
    return QCoreApplication::translate("PromptPlayer",
                                       "找不到声音文件“%1”：它不在脚本所在目录，也不在录音路径中。")
        .arg(name);
}

QString PromptPlayer::unplayableMessage(const QString &name)
{
    return QCoreApplication::translate("PromptPlayer",
                                       "无法播放声音文件“%1”：不是可以读取的WAV文件。")
               .arg(name)
           + QString::fromUtf8(voiceImportFormats());
}

QString PromptPlayer::noDeviceMessage()
{
    return QCoreApplication::translate("PromptPlayer", "没有可用的音频输出设备，无法试听。");
}

QString PromptPlayer::deviceErrorMessage()
{
    return QCoreApplication::translate("PromptPlayer", "音频输出设备无法播放，试听已停止。");
}

void PromptPlayer::play(const QStringList &paths, const QStringList &names)
{
    // Ends the earlier play first, so its stopped signal is sent before the new lists are in
    // place.
    stop();
    m_paths = paths;
    m_names = names;
    // decodeNext increments before use, so -1 makes it begin with file 0. An empty list starts
    // nothing and emits no finished.
    m_current = -1;
    m_active = !paths.isEmpty();
    if (m_active)
        decodeNext();
}

void PromptPlayer::stop()
{
    ++m_generation;
    // Remembered because the state is cleared before the signal goes out; a slot on stopped
    // already sees isPlaying() as false.
    const bool was = m_active;
    m_active = false;
    m_current = -1;
    releaseOutput();
    if (was)
        emit stopped();
}

qint64 PromptPlayer::bytesOfCurrent() const
{
    return m_buffer ? m_buffer->size() : 0;
}

qint64 PromptPlayer::processedMicroseconds() const
{
    return m_output ? m_output->processedUSecs() : 0;
}

int PromptPlayer::outputState() const
{
    return m_output ? int(m_output->state()) : int(QAudio::StoppedState);
}

void PromptPlayer::decodeNext()
{
    ++m_current;
    if (m_current >= m_paths.size()) {
        m_active = false;
        // The state is reset before finished is emitted, so a slot may call play again at once.
        m_current = -1;
        releaseOutput();
        emit finished();
        return;
    }
    const QString path = m_paths.at(m_current);
    const QString name = m_current < m_names.size() ? m_names.at(m_current) : path;
    // Checked only when the file's turn comes, so files ahead of a missing one are still played.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        fail(missingMessage(name));
        return;
    }
    // A new number for each file, not just each play. The worker gets a copy, as m_generation may
    // change while it decodes.
    const unsigned generation = ++m_generation;
    // The pool is waited for before this object goes, so the queued call finds it alive.
    m_pool->start([this, path, generation] {
        QByteArray pcm = decodeVoiceFile(path);
        // Queued with this as context, so startOutput runs in the player's thread, where the
        // output and its buffer are created as its children.
        QMetaObject::invokeMethod(
            this,
            [this, generation, pcm = std::move(pcm)]() mutable {
                startOutput(generation, std::move(pcm));
            },
            Qt::QueuedConnection);
    });
}

void PromptPlayer::startOutput(unsigned generation, QByteArray pcm)
{
    // If a decode started as generation 5 and stop() has since made it 6, the late result ends
    // here.
    if (generation != m_generation || !m_active)
        return;
    const QString name = m_current < m_names.size() ? m_names.at(m_current) : m_paths.at(m_current);
    if (pcm.isEmpty()) {
        fail(unplayableMessage(name));
        return;
    }
    // The previous file's output and buffer stay until this point, so while the next file decodes
    // the size and time queries still answer for the previous one.
    releaseOutput();
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
#else
    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
#endif
    if (device.isNull()) {
        fail(noDeviceMessage());
        return;
    }
    m_output = new TalvaneAudioOutput(device, voiceFormat(), this);
    // The output's child: its destructor still reads from the buffer, which then goes after it.
    m_buffer = new QBuffer(m_output);
    // The data goes in before open(), because QBuffer ignores setData while it is open.
    m_buffer->setData(pcm);
    m_buffer->open(QIODevice::ReadOnly);
    // Connected before start(), so that no state change made by starting is missed.
    connect(m_output, &TalvaneAudioOutput::stateChanged, this,
            [this](QAudio::State state) { onStateChanged(int(state)); });
    emit fileStarted(m_current);
    m_output->start(m_buffer);
    if (m_output && m_output->error() != QAudio::NoError)
        fail(deviceErrorMessage());
}

void PromptPlayer::onStateChanged(int state)
{
    if (!m_output || !m_active)
        return;
    // What follows a notice deletes the output, which must not happen while it sends one: the
    // step is taken from the event loop, unless another play or a stop came first.
    const unsigned generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, state] {
            if (generation == m_generation && m_active && m_output)
                afterStateChange(state);
        },
        Qt::QueuedConnection);
}

void PromptPlayer::afterStateChange(int state)
{
    // An underrun is let through: running out of data is also how a normal end of file can look,
    // and treating it as an error would cut the list short.
    if (m_output->error() != QAudio::NoError && m_output->error() != QAudio::UnderrunError) {
        fail(deviceErrorMessage());
        return;
    }
    // Idle with the buffer read to its end: the output has played the whole file.
    if (state == QAudio::IdleState && m_buffer && m_buffer->atEnd()) {
        // The played time is read before decodeNext, which after the last file deletes the output.
        emit filePlayed(m_current, m_output->processedUSecs());
        decodeNext();
    } else if (state == QAudio::StoppedState) {
        // A stop made by this class never gets here, since releaseOutput disconnects first; this
        // one came from the output itself.
        fail(deviceErrorMessage());
    }
}

void PromptPlayer::fail(const QString &message)
{
    // Raising the number also drops state changes already queued by the failing output. Only
    // failed is emitted, not stopped, and it comes last so that a slot may start another play.
    ++m_generation;
    m_active = false;
    m_current = -1;
    releaseOutput();
    emit failed(message);
}

void PromptPlayer::releaseOutput()
{
    if (m_output) {
        // Disconnected before stop(), which would otherwise report a state change for an output
        // about to be deleted.
        m_output->disconnect(this);
        m_output->stop();
        // Its buffer, a child, goes after it: the output's destructor still reads from it.
        delete m_output;
        m_output = nullptr;
        m_buffer = nullptr;
    }
}
