#pragma once

#include <QtGlobal>

#include <utility>

namespace zorvan {

// A fault that may repeat many times on one connection (frames that do not
// open, junk from a relay): its first occurrence is logged in full, later ones
// only as a running count at 10, 100, 1000, ... occurrences, and the total
// once more when the connection ends, so a flood of bad frames costs a
// handful of log lines however long it lasts.
class RepeatedFault
{
public:
    enum class Report { full, count, none };

    // Counts one occurrence and answers what of it to log: all of the first,
    // the count when it reaches a power of ten, nothing otherwise.
    Report note()
    {
        ++m_count;
        if (m_count == 1) {
            m_told = 1;
            return Report::full;
        }
        qint64 n = m_count;
        while (n >= 10 && n % 10 == 0)
            n /= 10;
        if (n != 1)
            return Report::none;
        m_told = m_count;
        return Report::count;
    }
    // Counts one occurrence and logs what of it is due: `logFirst()` for the
    // first, `logCount(count)` at each power of ten.
    template <typename LogFirst, typename LogCount>
    void noteAndLog(LogFirst &&logFirst, LogCount &&logCount)
    {
        switch (note()) {
        case Report::full:
            logFirst();
            break;
        case Report::count:
            logCount(m_count);
            break;
        case Report::none:
            break;
        }
    }
    qint64 count() const { return m_count; }
    // The connection ended: the count to log when repeats followed the last
    // one told (0 when nothing is left to tell), and the count starts afresh.
    qint64 reset()
    {
        const qint64 untold = m_count > m_told ? m_count : 0;
        m_count = 0;
        m_told = 0;
        return untold;
    }

private:
    qint64 m_count = 0;
    qint64 m_told = 0;
};

} // namespace zorvan
