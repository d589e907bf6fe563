#include "app/utils/text/graphemes.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace zorvan::graphemes {

namespace {

// One iterator per thread, set on the caller's text without copying it.
class Iterator
{
public:
    explicit Iterator(QStringView text)
    {
        m_breaks = threadIterator();
        if (!m_breaks)
            return;
        UErrorCode status = U_ZERO_ERROR;
        m_text = utext_openUChars(&m_storage, reinterpret_cast<const UChar *>(text.utf16()), int64_t(text.size()),
                                  &status);
        if (U_FAILURE(status)) {
            m_breaks = nullptr;
            return;
        }
        m_breaks->setText(m_text, status);
        if (U_FAILURE(status))
            m_breaks = nullptr;
    }
    ~Iterator()
    {
        if (m_text)
            utext_close(m_text);
    }
    Iterator(const Iterator &) = delete;
    Iterator &operator=(const Iterator &) = delete;

    // Null when ICU has no character rules (never on a working install).
    icu::BreakIterator *operator->() const { return m_breaks; }
    explicit operator bool() const { return m_breaks != nullptr; }

private:
    static icu::BreakIterator *threadIterator()
    {
        thread_local const std::unique_ptr<icu::BreakIterator> breaks = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made(
                    icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            return U_SUCCESS(status) ? std::move(made) : nullptr;
        }();
        return breaks.get();
    }

    icu::BreakIterator *m_breaks = nullptr;
    UText m_storage = UTEXT_INITIALIZER;
    UText *m_text = nullptr;
};

// Without ICU's rules every code point is a cluster of its own.
qsizetype codePointBefore(QStringView text, qsizetype position)
{
    if (position >= 2 && text[position - 1].isLowSurrogate() && text[position - 2].isHighSurrogate())
        return position - 2;
    return position - 1;
}

qsizetype codePointAfter(QStringView text, qsizetype position)
{
    if (position + 1 < text.size() && text[position].isHighSurrogate() && text[position + 1].isLowSurrogate())
        return position + 2;
    return position + 1;
}

} // namespace

bool isBoundary(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0 || position == text.size())
        return true;
    Iterator breaks(text);
    if (!breaks)
        return !(text[position].isLowSurrogate() && text[position - 1].isHighSurrogate());
    return breaks->isBoundary(int32_t(position));
}

qsizetype previousBoundary(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0)
        return 0;
    Iterator breaks(text);
    if (!breaks)
        return codePointBefore(text, position);
    // ICU takes an offset inside a surrogate pair as the pair's start, and
    // that start may itself be the boundary before the offset.
    const bool insidePair =
            position < text.size() && text[position].isLowSurrogate() && text[position - 1].isHighSurrogate();
    if (insidePair && breaks->isBoundary(int32_t(position - 1)))
        return position - 1;
    const int32_t found = breaks->preceding(int32_t(position));
    return found == icu::BreakIterator::DONE ? 0 : found;
}

qsizetype nextBoundary(QStringView text, qsizetype position)
{
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == text.size())
        return position;
    Iterator breaks(text);
    if (!breaks)
        return codePointAfter(text, position);
    const int32_t found = breaks->following(int32_t(position));
    return found == icu::BreakIterator::DONE ? text.size() : found;
}

int count(QStringView text)
{
    if (text.isEmpty())
        return 0;
    Iterator breaks(text);
    int clusters = 0;
    if (!breaks) {
        for (qsizetype p = 0; p < text.size(); p = codePointAfter(text, p))
            ++clusters;
        return clusters;
    }
    breaks->first();
    while (breaks->next() != icu::BreakIterator::DONE)
        ++clusters;
    return clusters;
}

qsizetype prefixLength(QStringView text, int clusters)
{
    if (clusters <= 0 || text.isEmpty())
        return 0;
    Iterator breaks(text);
    qsizetype position = 0;
    if (!breaks) {
        for (int i = 0; i < clusters && position < text.size(); ++i)
            position = codePointAfter(text, position);
        return position;
    }
    breaks->first();
    for (int i = 0; i < clusters; ++i) {
        const int32_t next = breaks->next();
        if (next == icu::BreakIterator::DONE)
            break;
        position = next;
    }
    return position;
}

} // namespace zorvan::graphemes
