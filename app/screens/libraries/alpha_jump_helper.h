#pragma once

#include "app/media/loading/library_query.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// The letters of a title-sorted library in collation order, each with the
// index of its first item: built from the server's first characters (letters
// upper-cased, entries without items dropped, reversed for a descending sort).
// Immutable after construction.
class AlphaJumpHelper
{
public:
    AlphaJumpHelper() = default;
    explicit AlphaJumpHelper(const QList<LibraryFirstCharacter> &characters, bool descending = false);

    const QStringList &letters() const { return m_letters; }
    int totalCount() const { return m_totalCount; }
    int sizeOf(const QString &letter) const { return m_sizes.value(letter); }

    std::optional<int> indexForLetter(const QString &letter) const;
    // The letter's start index over the total; 0 without either.
    double fractionForLetter(const QString &letter) const;
    // The letter of the item at that share of the total; "#" without letters.
    QString letterAtFraction(double fraction) const;
    // The last letter starting at or before `index`; the first letter when
    // none does; "#" without letters.
    QString currentLetter(int index) const;
    // The letters to draw in `slots` slots: all when they fit, none below
    // one slot, else those with the most items, kept in display order.
    QStringList displayLetters(int slots) const;

private:
    QStringList m_letters;
    QHash<QString, int> m_starts;
    QHash<QString, int> m_sizes;
    int m_totalCount = 0;
};

// The row geometry of the browse grid or list that turns item indices into
// scroll offsets and back. Usable with at least one column and a row extent
// above 0.
struct LibraryAlphaScrollMetrics
{
    int columnCount = 1;
    double rowExtent = 0;
    double itemWidth = 0;
    double itemHeight = 0;

    bool isUsable() const { return columnCount >= 1 && rowExtent > 0; }
    int visibleItemCount(double viewportExtent) const;
    int itemIndexFromScrollOffset(int itemCount, double scrollOffset, double contentStartOffset) const;
    double scrollOffsetForItemIndex(int index, double contentStartOffset) const;
    LibraryAlphaScrollMetrics copyWith(double newRowExtent) const
    {
        LibraryAlphaScrollMetrics copy = *this;
        copy.rowExtent = newRowExtent;
        return copy;
    }

    friend bool operator==(const LibraryAlphaScrollMetrics &, const LibraryAlphaScrollMetrics &) = default;
};

} // namespace zorvan
