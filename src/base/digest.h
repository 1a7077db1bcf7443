#pragma once
// The one digest of the program: the upload names the flow by it and the editor compares a
// script's text with the one last loaded or saved by it.

#include <QByteArray>

#include <cstddef>

class QCryptographicHash;

// Lower-case hexadecimal MD5 of bytes (32 characters).
QByteArray md5Hex(const QByteArray &bytes);

// md5Hex of bytes given in pieces, as if they were one text.
class Md5HexStream
{
public:
    Md5HexStream();
    ~Md5HexStream();
    Md5HexStream(const Md5HexStream &) = delete;
    Md5HexStream &operator=(const Md5HexStream &) = delete;
    void add(const char *bytes, size_t size);
    // The md5Hex of everything added.
    QByteArray result() const;

private:
    QCryptographicHash *m_hash; // owned
};
