#pragma once
// Builds WAV files byte by byte for the importer tests, so every header field, chunk and size can
// be set to a good, odd or hostile value independently of the code under test.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtEndian>

struct WavSpec
{
    quint16 tag = 1;
    quint16 channels = 1;
    quint32 rate = 8000;
    quint16 bits = 16;
    QByteArray fmtExtra;                         // bytes after the 16 fixed format fields
    qint64 fmtSize = -1;                         // -1: 16 + fmtExtra.size()
    QList<QPair<QByteArray, QByteArray>> chunks; // id and payload, between "fmt " and "data"
    qint64 dataSize = -1;                        // -1: the payload's size
    QByteArray data;
};

inline void appendLe16(QByteArray &b, quint16 v)
{
    char p[2];
    qToLittleEndian(v, p);
    b.append(p, 2);
}

inline void appendLe32(QByteArray &b, quint32 v)
{
    char p[4];
    qToLittleEndian(v, p);
    b.append(p, 4);
}

inline QByteArray buildWav(const WavSpec &s)
{
    QByteArray body;
    body.append("WAVE");
    body.append("fmt ");
    appendLe32(body, quint32(s.fmtSize < 0 ? 16 + s.fmtExtra.size() : s.fmtSize));
    appendLe16(body, s.tag);
    appendLe16(body, s.channels);
    appendLe32(body, s.rate);
    appendLe32(body, s.rate * s.channels * (s.bits / 8));
    appendLe16(body, quint16(s.channels * (s.bits / 8)));
    appendLe16(body, s.bits);
    body.append(s.fmtExtra);
    for (const auto &c : s.chunks) {
        body.append(c.first);
        appendLe32(body, quint32(c.second.size()));
        body.append(c.second);
    }
    body.append("data");
    appendLe32(body, quint32(s.dataSize < 0 ? s.data.size() : s.dataSize));
    body.append(s.data);
    QByteArray file("RIFF");
    appendLe32(file, quint32(body.size()));
    return file + body;
}

inline QByteArray pcm16(const QVector<qint16> &samples)
{
    QByteArray b;
    for (qint16 v : samples)
        appendLe16(b, quint16(v));
    return b;
}

inline QVector<qint16> samplesOf(const QByteArray &pcm)
{
    QVector<qint16> out;
    for (int i = 0; i + 1 < pcm.size(); i += 2)
        out.append(qFromLittleEndian<qint16>(pcm.constData() + i));
    return out;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A 500 Hz square wave at 8 kHz: eight samples at +amplitude, eight at -amplitude.
inline QVector<qint16> square500(int count, qint16 amplitude)
{
    QVector<qint16> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = (i / 8) % 2 == 0 ? amplitude : qint16(-amplitude);
    return out;
}
