#include "base/digest.h"

#include <QCryptographicHash>

QByteArray md5Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

Md5HexStream::Md5HexStream() : m_hash(new QCryptographicHash(QCryptographicHash::Md5)) {}

Md5HexStream::~Md5HexStream()
{
    delete m_hash;
}

void Md5HexStream::add(const char *bytes, size_t size)
{
    // addData takes an int; a piece of a text is far below that, but the loop keeps any size.
    while (size > 0) {
        const int n = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        m_hash->addData(QByteArray::fromRawData(bytes, n));
        bytes += n;
        size -= static_cast<size_t>(n);
    }
}

QByteArray Md5HexStream::result() const
{
    return m_hash->result().toHex();
}
