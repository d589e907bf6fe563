#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace zorvan::test {

// Hands `bytes` to `add` in pieces ending at the ascending offsets `cuts`
// (the whole at once when there are none), as a download would.
template <typename Add>
void addInChunks(const QByteArray &bytes, const QList<qsizetype> &cuts, Add &&add)
{
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        add(QByteArrayView(bytes).sliced(from, cut - from));
        from = cut;
    }
    add(QByteArrayView(bytes).sliced(from));
}

} // namespace zorvan::test
