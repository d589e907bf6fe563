#pragma once

#include "app/media/items/field_table.h"
#include "app/media/items/media_kind.h"
#include "app/utils/async/abort_controller.h"
#include "app/utils/async/page_walk.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <type_traits>

// The backend-neutral vocabulary for browsing a library: which page of which
// items in which order, what a library can be sorted and filtered by, and the
// reading of a paged source to its end.

namespace zorvan {

ZORVAN_ENUM(LibrarySortDirection, ascending, descending)

struct LibrarySort
{
    QString field;
    LibrarySortDirection direction = LibrarySortDirection::ascending;

    friend bool operator==(const LibrarySort &, const LibrarySort &) = default;
    QString toString() const;
};

// A backend filter: matches any of its values.
struct LibraryFilter
{
    QString field;
    QString op = QStringLiteral("=");
    QStringList values;

    // By field and values.
    friend bool operator==(const LibraryFilter &a, const LibraryFilter &b)
    {
        return a.field == b.field && a.values == b.values;
    }
    QString toString() const;
};

size_t qHash(const LibrarySort &sort, size_t seed = 0);
size_t qHash(const LibraryFilter &filter, size_t seed = 0);

struct LibraryQuery
{
    std::optional<MediaKind> kind;
    QList<MediaKind> includeKinds;
    int offset = 0;
    int limit = 0;
    std::optional<LibrarySort> sort;
    QList<LibraryFilter> filters;
    std::optional<QString> search;
    bool includeWatched = true; // false lists unwatched items only
    bool favoritesOnly = false;
    std::optional<QString> nameStartsWith;
    std::optional<QStringList> genres;
    std::optional<QStringList> officialRatings;
    std::optional<QList<int>> years;
    std::optional<QStringList> tags;

    friend bool operator==(const LibraryQuery &, const LibraryQuery &) = default;
    QString toString() const;
};

size_t qHash(const LibraryQuery &query, size_t seed = 0);

// The name a page's item type shows in its text form.
template <typename T>
inline constexpr std::u16string_view pageItemTypeName = u"Object";
template <>
inline constexpr std::u16string_view pageItemTypeName<QString> = u"String";
class MediaItem;
template <>
inline constexpr std::u16string_view pageItemTypeName<MediaItem> = u"MediaItem";

// One page of results: the items, the server's total for the query and the
// offset of the first item.
template <typename T>
struct LibraryPage
{
    QList<T> items;
    int totalCount = 0;
    int offset = 0;

    friend bool operator==(const LibraryPage &a, const LibraryPage &b) requires std::equality_comparable<T>
    {
        return a.items == b.items && a.totalCount == b.totalCount && a.offset == b.offset;
    }

    QString toString() const
    {
        const auto name = pageItemTypeName<T>;
        return QStringLiteral("LibraryPage<") + QString::fromUtf16(name.data(), qsizetype(name.size()))
                + QStringLiteral(">(items: ") + textValue(items) + QStringLiteral(", totalCount: ")
                + QString::number(totalCount) + QStringLiteral(", offset: ") + QString::number(offset)
                + QLatin1Char(')');
    }
};

// A sort option a server offers.
struct MediaSort
{
    QString key; // for ascending order
    std::optional<QString> descKey;
    QString title;
    std::optional<QString> defaultDirection; // "asc" or "desc"

    QString getSortKey(bool descending) const;
    bool isDefaultDescending() const;

    // "key" and "title" must be texts, the others texts or null; FormatError otherwise.
    static MediaSort fromJson(const Json &json);
    Json toJson() const; // all four keys, nulls included

    friend bool operator==(const MediaSort &, const MediaSort &) = default;
    QString toString() const;
};

// A filter a library offers.
struct MediaFilter
{
    QString filter;
    QString filterType = QStringLiteral("string");
    QString key;
    QString title;
    QString type = QStringLiteral("filter");

    // Every key a text or null (null takes the default); FormatError otherwise.
    static MediaFilter fromJson(const Json &json);
    Json toJson() const;
};

// One choice of a filter.
struct MediaFilterValue
{
    QString key;
    QString title;
    std::optional<QString> type;

    static MediaFilterValue fromJson(const Json &json);
    Json toJson() const;
};

// The titles of the filter values the user picked, by server, library,
// filter and value, so that a filters sheet opened later shows "Drama" rather
// than the value "12". At most `capacity`; past that it starts anew. The
// application context keeps one; UI thread only.
class FilterValueTitles
{
public:
    static constexpr int capacity = 1000;

    // The title kept under `key`, else `fallback`.
    QString titleOr(const QString &key, const QString &fallback) const { return m_titles.value(key, fallback); }
    void remember(const QString &key, const QString &title)
    {
        if (m_titles.size() > capacity)
            m_titles.clear();
        m_titles.insert(key, title);
    }
    void clear() { m_titles.clear(); }

private:
    QHash<QString, QString> m_titles;
};

struct LibraryFilterResult
{
    QList<MediaFilter> filters;
    QHash<QString, QList<MediaFilterValue>> values; // by a filter's key or name
};

// One entry of the alphabet jump bar.
struct LibraryFirstCharacter
{
    QString title;
    int size = 0;
};

template <typename T>
using PageFetcher = std::function<QCoro::Task<LibraryPage<T>>(int offset, int limit)>;

struct DrainOptions
{
    QPointer<AbortController> abort;
    bool stopOnShortPage = false;
    // The walk ends after this many pages whatever the server says, so a
    // server that always answers full pages without a usable total cannot
    // keep it going for ever.
    int maxPages = PageWalkGuard::kDefaultMaxPages;
};

// What tells a page's entries apart for the page-walk guard: a media value's
// global key, a number itself; none for other types (repeats go unnoticed).
template <typename T>
std::optional<QString> pageEntryKey(const T &entry)
{
    if constexpr (requires { entry.globalKey(); })
        return entry.globalKey();
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(entry);
    else
        return std::nullopt;
}

// Reads a paged source to its end: from offset 0, page after page, until a page
// is empty, the offset reaches the page's total, or (with stopOnShortPage) a
// page holds fewer items than asked. A PageWalkGuard stops it early when the
// server ignores the page size (the page is kept) or the offset (a repeated
// page is left out), and at maxPages. An abort before or during a fetch fails
// with the cancelled MediaServerHttpException and drops what was read; fetch
// errors propagate unchanged.
template <typename T>
QCoro::Task<QList<T>> drainPages(PageFetcher<T> fetch, int pageSize, DrainOptions options = {})
{
    QList<T> result;
    int offset = 0;
    PageWalkGuard guard(QStringLiteral("drainPages"), options.maxPages);
    const auto aborted = [&] { return options.abort && options.abort->isAborted(); };
    while (!aborted()) {
        if (!guard.mayFetch(result.size()))
            co_return result;
        LibraryPage<T> page = co_await fetch(offset, pageSize);
        if (aborted())
            break;
        if (page.items.isEmpty())
            co_return result;
        const auto count = page.items.size();
        const PageWalkStep step = guard.check(pageSize, count, pageEntryKey(page.items.first()));
        if (step == PageWalkStep::dropAndStop)
            co_return result;
        result.append(std::move(page.items));
        offset += int(count);
        if (step == PageWalkStep::keepAndStop || offset >= page.totalCount
            || (options.stopOnShortPage && count < pageSize))
            co_return result;
    }
    throw MediaServerHttpException::cancelled();
}

} // namespace zorvan
