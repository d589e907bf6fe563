/*
 * Turns item counts per letter into running start indices, so that a letter, an item index and a
 * share of the list can be converted into one another. The constructor does the counting once, and
 * the letter lookups afterwards only read its ordered letters, starts and total. They expect the
 * upper-cased form stored there. The scroll metrics are separate row arithmetic between item
 * indices and pixel offsets and share no state with the letters.
 */
#include "app/screens/libraries/alpha_jump_helper.h"

#include "app/utils/text/collation_order.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace zorvan {

AlphaJumpHelper::AlphaJumpHelper(const QList<LibraryFirstCharacter> &characters, bool descending)
{
    QStringList order;
    for (const LibraryFirstCharacter &entry : characters) {
        if (entry.size < 1)
            continue;
        const QString letter = entry.title.toUpper();
        if (!m_sizes.contains(letter))
            order.append(letter);
        m_sizes.insert(letter, entry.size);
    }
    // Empty titles go first and are handled before the collation call; two empty ones compare as
    // equal, which keeps the ordering strict as the sort requires.
    std::stable_sort(order.begin(), order.end(), [](const QString &a, const QString &b) {
        if (a.isEmpty() || b.isEmpty())
            return a.isEmpty() && !b.isEmpty();
        return ducetCompare(a, b) < 0;
    });
    if (descending)
        std::reverse(order.begin(), order.end());
    // Sizes 3, 5 and 2 give the starts 0, 3 and 8 and the total 10. The sum runs after the
    // reversal, so the starts also fit a descending list.
    int running = 0;
    for (const QString &letter : order) {
        m_letters.append(letter);
        m_starts.insert(letter, running);
        running += m_sizes.value(letter);
    }
    m_totalCount = running;
}

std::optional<int> AlphaJumpHelper::indexForLetter(const QString &letter) const
{
    const auto it = m_starts.constFind(letter);
    if (it == m_starts.cend())
        return std::nullopt;
    return *it;
}

double AlphaJumpHelper::fractionForLetter(const QString &letter) const
{
    const auto start = indexForLetter(letter);
    if (m_totalCount == 0 || !start)
        return 0;
    return double(*start) / double(m_totalCount);
}

QString AlphaJumpHelper::letterAtFraction(double fraction) const
{
    if (m_letters.isEmpty())
        return QStringLiteral("#");
    if (m_totalCount == 0)
        return m_letters.first();
    // Of 10 items, fraction 1 rounds to 10, which is no index, and is clamped to 9.
    const int index = std::clamp(int(std::round(fraction * m_totalCount)), 0, m_totalCount - 1);
    return currentLetter(index);
}

QString AlphaJumpHelper::currentLetter(int index) const
{
    if (m_letters.isEmpty())
        return QStringLiteral("#");
    QString current;
    // Starts rise strictly because entries below one item were dropped, so the last match wins:
    // with starts 0, 3 and 8, index 7 gives the second letter.
    for (const QString &letter : m_letters) {
        if (m_starts.value(letter) <= index)
            current = letter;
    }
    return current.isEmpty() ? m_letters.first() : current;
}

QStringList AlphaJumpHelper::displayLetters(int slots) const
{
    const int n = int(m_letters.size());
    if (slots >= n)
        return m_letters;
    if (slots < 1)
        return {};
    std::vector<int> positions(static_cast<size_t>(n));
    std::iota(positions.begin(), positions.end(), 0);
    // The stable sort favours the earlier letter when sizes tie. Sizes 3, 5 and 2 in two slots
    // rank as positions 1, 0, 2, are cut to 1, 0 and then sorted back to 0, 1.
    std::stable_sort(positions.begin(), positions.end(),
                     [this](int a, int b) { return m_sizes.value(m_letters.at(a)) > m_sizes.value(m_letters.at(b)); });
    positions.resize(size_t(slots));
    std::sort(positions.begin(), positions.end());
    QStringList kept;
    kept.reserve(slots);
    for (int position : positions)
        kept.append(m_letters.at(position));
    return kept;
}

int LibraryAlphaScrollMetrics::visibleItemCount(double viewportExtent) const
{
    if (columnCount <= 0 || rowExtent <= 0 || !std::isfinite(viewportExtent))
        return 0;
    // The extra row covers a viewport that begins in the middle of a row: 4 columns, rows of 100
    // and a height of 250 give 4 * (3 + 1) = 16.
    return columnCount * (int(std::ceil(viewportExtent / rowExtent)) + 1);
}

int LibraryAlphaScrollMetrics::itemIndexFromScrollOffset(int itemCount, double scrollOffset,
                                                         double contentStartOffset) const
{
    if (columnCount <= 0 || rowExtent <= 0)
        return 0;
    const int row = int(std::floor(std::max(scrollOffset - contentStartOffset, 0.0) / rowExtent));
    return std::clamp(columnCount * row, 0, std::max(itemCount - 1, 0));
}

double LibraryAlphaScrollMetrics::scrollOffsetForItemIndex(int index, double contentStartOffset) const
{
    if (columnCount <= 0 || rowExtent <= 0)
        return contentStartOffset;
    // The integer division picks the row: item 9 in 4 columns is in row 2, so with rows of 100 and
    // a start of 50 the offset is 250.
    return contentStartOffset + double(index / columnCount) * rowExtent;
}

} // namespace zorvan
