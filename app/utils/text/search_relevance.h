#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace zorvan {

// Search text in the one form the ranking compares: NFKC, lower case by the
// Unicode default mapping (no locale), every run of characters that are not
// letters, numbers or marks made one space, trimmed. None gives "".
QString normalizeSearchText(const std::optional<QString> &value);

namespace search_relevance_detail {

inline constexpr int kMaxRankedResults = 100;

// The typed query, normalised once; its tokens and the forms the
// similarity compares are made on first use. It also holds the working
// buffers of one ranking call, so scoring a field allocates nothing.
class NormalizedSearchQuery
{
public:
    explicit NormalizedSearchQuery(const QString &raw);
    ~NormalizedSearchQuery();
    NormalizedSearchQuery(const NormalizedSearchQuery &) = delete;
    NormalizedSearchQuery &operator=(const NormalizedSearchQuery &) = delete;
    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QStringList &tokens();
    const QString &sortedTokens();

    // The query's character pairs and the field buffers (search_relevance.cpp).
    struct Scoring;
    Scoring &scoring();

private:
    QString m_text;
    std::optional<QStringList> m_tokens;
    std::optional<QString> m_sortedTokens;
    std::unique_ptr<Scoring> m_scoring;
};

// The five scored fields of an item, in scoring order: title, titleSort,
// originalTitle, grandparentTitle, parentTitle.
using SearchFields = std::array<const std::optional<QString> *, 5>;

// The best weighted field score of the fields against the query.
double scoreSearchFields(const SearchFields &fields, NormalizedSearchQuery &query);

struct RankedEntry
{
    double score = 0;
    qsizetype index = 0;
};

// Higher score first, equal scores by smaller index.
inline bool rankedBestFirst(const RankedEntry &a, const RankedEntry &b)
{
    return a.score != b.score ? a.score > b.score : a.index < b.index;
}

// rankedBestFirst as a type, so the heap and the sort call it inline.
struct RankedBestFirst
{
    bool operator()(const RankedEntry &a, const RankedEntry &b) const { return rankedBestFirst(a, b); }
};

} // namespace search_relevance_detail

// The items best matching the query first, at most 100; ties keep input
// order and nothing is dropped for a low score while there is room. A query
// that normalises to "" gives the first 100 items as they came. Above 100
// items only a 100-entry heap is kept. Item is a media item (its title,
// titleSort, originalTitle, grandparentTitle and parentTitle are scored).
template <typename Item>
QList<Item> rankMediaSearchResults(const QList<Item> &items, const QString &query)
{
    using namespace search_relevance_detail;
    if (items.isEmpty())
        return {};
    NormalizedSearchQuery normalized(query);
    if (normalized.isEmpty())
        return items.mid(0, kMaxRankedResults);
    auto scoreOf = [&normalized](const Item &item) {
        const std::optional<QString> &title = item.title();
        const std::optional<QString> &titleSort = item.titleSort();
        const std::optional<QString> &originalTitle = item.originalTitle();
        const std::optional<QString> &grandparentTitle = item.grandparentTitle();
        const std::optional<QString> &parentTitle = item.parentTitle();
        const SearchFields fields{&title, &titleSort, &originalTitle, &grandparentTitle, &parentTitle};
        return scoreSearchFields(fields, normalized);
    };
    std::vector<RankedEntry> ranked;
    if (items.size() <= kMaxRankedResults) {
        ranked.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            ranked.push_back({scoreOf(items[i]), i});
    } else {
        // The head is the entry that would be dropped next (worst first).
        std::vector<RankedEntry> storage;
        storage.reserve(std::size_t(kMaxRankedResults) + 1);
        std::priority_queue<RankedEntry, std::vector<RankedEntry>, RankedBestFirst> heap(RankedBestFirst{},
                                                                                         std::move(storage));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const RankedEntry entry{scoreOf(items[i]), i};
            if (heap.size() < std::size_t(kMaxRankedResults)) {
                heap.push(entry);
            } else if (rankedBestFirst(entry, heap.top())) {
                heap.pop();
                heap.push(entry);
            }
        }
        ranked.reserve(heap.size());
        while (!heap.empty()) {
            ranked.push_back(heap.top());
            heap.pop();
        }
    }
    std::sort(ranked.begin(), ranked.end(), RankedBestFirst{});
    QList<Item> result;
    result.reserve(qsizetype(ranked.size()));
    for (const RankedEntry &entry : ranked)
        result.append(items[entry.index]);
    return result;
}

} // namespace zorvan
