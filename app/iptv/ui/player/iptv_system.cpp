/*
 * Answers two questions about the platform, one by parsing a meminfo text and one with a constant.
 * Both are coroutines, yet neither suspends.
 */
#include "app/iptv/ui/player/iptv_system.h"

#include <QFile>

#include <limits>

namespace zorvan {

namespace {

// meminfo is a few kilobytes; more is not a meminfo file.
constexpr qint64 kMaxMeminfoBytes = 65'536;

} // namespace

IptvSystem::IptvSystem(QString meminfoPath) : m_meminfoPath(std::move(meminfoPath)) {}

QCoro::Task<std::optional<qint64>> IptvSystem::availableMemory() const
{
    QFile file(m_meminfoPath);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    // A proc file reads at once: there is nothing to wait for.
    const QByteArray text = file.read(kMaxMeminfoBytes);
    co_return memAvailableOf(text);
}

QCoro::Task<bool> IptvSystem::closedCaptions() const
{
    co_return false;
}

// Walks the text line by line without copying it, and the first line with the key decides: if its
// value is malformed the result is none, and later lines are not tried.
std::optional<qint64> IptvSystem::memAvailableOf(QByteArrayView meminfo)
{
    static constexpr QByteArrayView kKey = "MemAvailable:";
    for (QByteArrayView rest = meminfo; !rest.isEmpty();) {
        const qsizetype newline = rest.indexOf('\n');
        const QByteArrayView line = newline < 0 ? rest : rest.first(newline);
        rest = newline < 0 ? QByteArrayView() : rest.sliced(newline + 1);
        if (!line.startsWith(kKey))
            continue;
        // Runs of spaces collapse to one, so "  8388608 kB" gives two words and 8388608 * 1024 =
        // 8589934592 bytes. A missing number fails the conversion.
        const QList<QByteArray> words = line.sliced(kKey.size()).toByteArray().simplified().split(' ');
        bool ok = false;
        const qint64 amount = words.value(0).toLongLong(&ok);
        if (!ok || amount < 0)
            return std::nullopt;
        qint64 unit = 1;
        if (words.size() > 1 && words.at(1) == "kB")
            unit = 1024;
        else if (words.size() > 1)
            return std::nullopt;
        // Dividing the limit tests for overflow without causing it.
        if (amount > std::numeric_limits<qint64>::max() / unit)
            return std::nullopt;
        return amount * unit;
    }
    return std::nullopt;
}

} // namespace zorvan
