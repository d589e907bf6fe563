#pragma once

#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <utility>

namespace zorvan::test {

inline QByteArray littleEndian32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A BIF file of `frames` (timestamp in multiplier units, image bytes), with
// the closing index entry after them.
inline QByteArray bifFile(const QList<std::pair<quint32, QByteArray>> &frames, quint32 multiplier = 0)
{
    QByteArray file("\x89\x42\x49\x46\x0d\x0a\x1a\x0a", 8);
    file += littleEndian32(0) + littleEndian32(quint32(frames.size())) + littleEndian32(multiplier);
    file += QByteArray(64 - file.size(), '\0');
    quint32 offset = 64 + 8 * quint32(frames.size() + 1);
    QByteArray data;
    for (const auto &[timestamp, bytes] : frames) {
        file += littleEndian32(timestamp) + littleEndian32(offset);
        offset += quint32(bytes.size());
        data += bytes;
    }
    file += littleEndian32(0xffffffffu) + littleEndian32(offset);
    return file + data;
}

} // namespace zorvan::test
