/*
 * Turns a catalog item and the state of its detail page into the ordered list of rows the page
 * shows. The free functions format one kind of content each, as chips, facts or text, and leave
 * out what the item lacks. buildRows() calls them in page order and adds a row per kind that has
 * something to show. rebuild() runs once at construction and again on four signals of the state,
 * and merges the fresh list into the old one by kind name, so that unchanged rows are left alone.
 * The backdrop is kept beside the rows with its own signal.
 */
#include "app/catalog/screens/catalog_item_detail_rows.h"

#include "app/catalog/core/catalog_labels.h"
#include "app/catalog/screens/catalog_item_detail_sections.h"
#include "app/catalog/screens/catalog_item_detail_state.h"
#include "app/i18n/formatters.h"
#include "app/i18n/number_formats.h"
#include "app/i18n/translations.h"
#include "app/media/items/rating_sources.h"
#include "app/utils/clock.h"
#include "app/utils/text/country_codes.h"
#include "app/utils/text/language_codes.h"

#include <QMetaEnum>
#include <QSet>
#include <QVariantList>

namespace zorvan {

namespace {

const QString kDetailRowSeparator = QStringLiteral(" • ");

// Absent and blank text both come out as nullopt, so callers need a single test: "  " gives
// nullopt and " A " gives "A".
std::optional<QString> detailTrimmedText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString detailOneDecimal(double value)
{
    return toStringAsFixed(value, 1);
}

// Takes an optional so that callers can hand on a formatter's result unchecked: absent or blank
// text adds no chip. Trimming is only for the test; the chip keeps the text as it was given.
void addDetailChip(QList<CatalogDetailChip> &chips, const std::optional<QString> &text,
                   CatalogDetailChip::Lead lead = CatalogDetailChip::Lead::none)
{
    if (!text || text->trimmed().isEmpty())
        return;
    chips.append({.text = *text, .lead = lead});
}

// The one place where a fact without a value is dropped; catalogFacts() and catalogCrewFacts()
// rely on it and pass optionals straight through.
void addDetailFact(QList<CatalogDetailFact> &facts, const QString &label, const std::optional<QString> &value)
{
    if (!value || value->trimmed().isEmpty())
        return;
    facts.append({.label = label, .value = *value});
}

// A date that is present but invalid counts as absent, so it never reaches the formatter.
std::optional<QString> detailDateText(const i18n::Translations &texts, const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return formatMediumDate(texts, *date);
}

// A viewer count means nothing without its period, so both must be present. Each period has its
// own translated sentence; a value that matches no case falls out of the switch and gives nullopt,
// which adds no chip.
std::optional<QString> detailViewersText(const i18n::Translations &texts, const CatalogAudience &audience)
{
    if (!audience.viewers || !audience.viewersPeriod)
        return std::nullopt;
    const QString n = formatCompactNumber(texts, *audience.viewers);
    const auto *stats = texts.explore()->stats();
    switch (*audience.viewersPeriod) {
    case CatalogAudiencePeriod::day:
        return stats->viewersDay({.n = n});
    case CatalogAudiencePeriod::week:
        return stats->viewersWeek({.n = n});
    case CatalogAudiencePeriod::month:
        return stats->viewersMonth({.n = n});
    case CatalogAudiencePeriod::year:
        return stats->viewersYear({.n = n});
    case CatalogAudiencePeriod::allTime:
        return stats->viewersAllTime({.n = n});
    }
    return std::nullopt;
}

// The keys are the names QML reads, and the lead crosses as its integer value. Nested maps and
// lists of values also let rebuild() compare old and new rows by content.
QVariantList detailChipsToVariant(const QList<CatalogDetailChip> &chips)
{
    QVariantList list;
    for (const CatalogDetailChip &chip : chips) {
        list.append(QVariantMap{{QStringLiteral("text"), chip.text},
                                {QStringLiteral("lead"), int(chip.lead)},
                                {QStringLiteral("logoAsset"), chip.logoAsset},
                                {QStringLiteral("logoLabel"), chip.logoLabel},
                                {QStringLiteral("logoAspect"), chip.logoAspect}});
    }
    return list;
}

QVariantList detailFactsToVariant(const QList<CatalogDetailFact> &facts)
{
    QVariantList list;
    for (const CatalogDetailFact &fact : facts)
        list.append(QVariantMap{{QStringLiteral("label"), fact.label}, {QStringLiteral("value"), fact.value}});
    return list;
}

} // namespace

// Trims, maps and joins the values in their given order. Duplicates are found by the text shown,
// not by the raw value, so two codes with one display name appear once; the comparison is
// case-sensitive. For example " Drama", "" and "Drama" give "Drama". When nothing is left the
// result is nullopt, not an empty string, and the fact is dropped.
std::optional<QString> joinCatalogValues(const QStringList &values,
                                         const std::function<std::optional<QString>(const QString &)> &displayName)
{
    QStringList taken;
    QSet<QString> seen;
    for (const QString &value : values) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString shown = trimmed;
        // Without a mapping, or when the mapping gives no value, the trimmed input itself is
        // shown. A mapping that gives blank text drops the value at the check below.
        if (displayName) {
            if (const std::optional<QString> mapped = displayName(trimmed))
                shown = *mapped;
        }
        if (shown.trimmed().isEmpty() || seen.contains(shown))
            continue;
        seen.insert(shown);
        taken.append(shown);
    }
    if (taken.isEmpty())
        return std::nullopt;
    return taken.join(kDetailRowSeparator);
}

QString catalogMetaLine(const CatalogItem &item, const i18n::Translations &texts)
{
    QStringList parts;
    if (item.year)
        parts.append(QString::number(*item.year));
    // The formatter is handed milliseconds: 95 minutes become 5,700,000.
    if (item.runtimeMinutes)
        parts.append(formatDurationTextual(texts, *item.runtimeMinutes * 60 * 1000, true));
    if (const std::optional<QString> certification = detailTrimmedText(item.certification))
        parts.append(*certification);
    return parts.join(kDetailRowSeparator);
}

// Also used for the leading star chip of the stats. The votes are tested for presence, not for
// being positive, so a known count of 0 still adds the parenthesis, while an absent one leaves
// just the number.
QString catalogRatingText(double rating, std::optional<qint64> votes, const i18n::Translations &texts)
{
    QString text = detailOneDecimal(rating);
    if (votes)
        text += QStringLiteral(" (") + texts.explore()->stats()->votes({.n = formatCompactNumber(texts, *votes)})
                + QLatin1Char(')');
    return text;
}

// The order of the statements is the order of the chips. The counts are tested for presence, so a
// known 0 still gives a chip, while an unknown value gives none. An item with none of these values
// returns an empty list, and buildRows() then adds no stats row.
QList<CatalogDetailChip> catalogStatsChips(const CatalogItem &item, const i18n::Translations &texts)
{
    using Lead = CatalogDetailChip::Lead;
    QList<CatalogDetailChip> chips;
    const auto *explore = texts.explore();
    const auto *stats = explore->stats();
    const auto *badge = explore->badge();
    const auto compact = [&texts](qint64 n) { return formatCompactNumber(texts, n); };
    if (item.rating)
        addDetailChip(chips, catalogRatingText(*item.rating, item.votes, texts), Lead::star);
    if (item.airStatus)
        addDetailChip(chips, statusLabel(texts, *item.airStatus));
    if (item.episodeCount)
        addDetailChip(chips, explore->episodeCount({.n = *item.episodeCount}));
    if (item.unairedEpisodeCount)
        addDetailChip(chips, explore->detail()->unairedEpisodes({.n = *item.unairedEpisodeCount}));
    if (item.network)
        addDetailChip(chips, item.network);
    if (item.broadcastSeason)
        addDetailChip(chips, seasonLabel(texts, *item.broadcastSeason));
    if (item.format)
        addDetailChip(chips, formatLabel(texts, *item.format));
    if (item.sourceMaterial)
        addDetailChip(chips, sourceMaterialLabel(texts, *item.sourceMaterial));
    // Unknown is treated like false: the badge needs an explicit true.
    if (item.isAdult.value_or(false))
        addDetailChip(chips, badge->adult());
    if (const std::optional<QString> added = detailDateText(texts, item.addedAt))
        addDetailChip(chips, explore->detail()->addedOn({.date = *added}));
    if (item.ranks) {
        for (const CatalogRank &rank : *item.ranks)
            addDetailChip(chips, rankLabel(texts, rank));
    }
    if (item.audience) {
        const CatalogAudience &audience = *item.audience;
        if (audience.watchingNow)
            addDetailChip(chips, badge->watchingNow({.n = compact(*audience.watchingNow)}));
        if (audience.listed)
            addDetailChip(chips, stats->listed({.n = compact(*audience.listed)}));
        // No test is needed here: a missing count or period comes back as nullopt, which
        // addDetailChip() ignores.
        addDetailChip(chips, detailViewersText(texts, audience));
        if (audience.planning)
            addDetailChip(chips, stats->planning({.n = compact(*audience.planning)}));
        if (audience.watching)
            addDetailChip(chips, stats->watching({.n = compact(*audience.watching)}));
        if (audience.completed)
            addDetailChip(chips, stats->completed({.n = compact(*audience.completed)}));
        if (audience.onHold)
            addDetailChip(chips, stats->onHold({.n = compact(*audience.onHold)}));
        if (audience.dropped)
            addDetailChip(chips, stats->dropped({.n = compact(*audience.dropped)}));
        if (audience.favorited)
            addDetailChip(chips, stats->favorited({.n = compact(*audience.favorited)}));
        if (audience.dropRate)
            addDetailChip(chips, stats->dropRate({.percent = formatPercent(texts, *audience.dropRate)}));
        // The comment count goes in as it is, unlike the audience counts above, which are passed
        // as compact text.
        if (audience.comments)
            addDetailChip(chips, stats->comments({.n = *audience.comments}));
    }
    if (item.serverState) {
        const CatalogServerState &server = *item.serverState;
        // The regular and the 4K copy have separate availability and request states, so up to four
        // chips can come from here. The last argument tells the label which of the two it
        // describes.
        if (server.availability)
            addDetailChip(chips, availabilityLabel(texts, *server.availability, false));
        if (server.availability4k)
            addDetailChip(chips, availabilityLabel(texts, *server.availability4k, true));
        if (server.request)
            addDetailChip(chips, requestStateLabel(texts, *server.request, false));
        if (server.request4k)
            addDetailChip(chips, requestStateLabel(texts, *server.request4k, true));
        // The text names both numbers, as in 3 of 5 seasons, so one without the other is not
        // shown.
        if (server.availableSeasons && server.totalSeasons)
            addDetailChip(
                    chips,
                    badge->seasonsAvailable({.available = *server.availableSeasons, .total = *server.totalSeasons}));
    }
    return chips;
}

// The order here is the order on the page. Optional lists are tested before they are dereferenced;
// single values go to addDetailFact() as they are, which drops absent and blank ones.
QList<CatalogDetailFact> catalogFacts(const CatalogItem &item, const i18n::Translations &texts)
{
    const auto *detail = texts.explore()->detail();
    QList<CatalogDetailFact> facts;
    addDetailFact(facts, detail->originalTitle(), item.originalTitle);
    addDetailFact(facts, detail->alsoKnownAs(), joinCatalogValues(item.altTitles));
    if (item.studios)
        addDetailFact(facts, detail->studios(), joinCatalogValues(*item.studios));
    // Codes are replaced by display names before duplicates are removed, and the same holds for
    // the languages below.
    if (item.countries)
        addDetailFact(facts, detail->country(),
                      joinCatalogValues(*item.countries, [](const QString &code) -> std::optional<QString> {
                          return CountryCodes::getDisplayName(code);
                      }));
    if (item.languages)
        addDetailFact(facts, detail->language(),
                      joinCatalogValues(*item.languages, [](const QString &code) -> std::optional<QString> {
                          return LanguageCodes::getDisplayName(code);
                      }));
    addDetailFact(facts, detail->released(), detailDateText(texts, item.releaseDate));
    addDetailFact(facts, detail->physicalRelease(), detailDateText(texts, item.physicalReleaseDate));
    addDetailFact(facts, detail->ended(), detailDateText(texts, item.endDate));
    if (item.userRating)
        addDetailFact(facts, detail->yourRating(), detailOneDecimal(*item.userRating));
    if (item.budget)
        addDetailFact(facts, detail->budget(), formatWholeDollars(texts, *item.budget));
    if (item.revenue)
        addDetailFact(facts, detail->revenue(), formatWholeDollars(texts, *item.revenue));
    addDetailFact(facts, detail->contentAdvisory(), item.contentAdvisory);
    return facts;
}

QList<CatalogDetailRecommender> catalogRecommenders(const CatalogItem &item, const i18n::Translations &texts)
{
    QList<CatalogDetailRecommender> blocks;
    if (!item.recommenders)
        return blocks;
    const auto *detail = texts.explore()->detail();
    for (const CatalogRecommender &recommender : *item.recommenders) {
        // An absent or empty name falls back to the username.
        const QString who = recommender.name && !recommender.name->isEmpty() ? *recommender.name : recommender.username;
        // Just two headings exist: each reason other than recommended reads as a favorite, so a
        // new reason would need its own branch.
        const QString heading = recommender.reason == CatalogRecommendationReason::recommended
                ? detail->recommendedBy({.who = who})
                : detail->favoritedBy({.who = who});
        // The block stays without a note; a blank note becomes an empty string, so the view has
        // one case to test.
        blocks.append({.heading = heading, .note = detailTrimmedText(recommender.note).value_or(QString())});
    }
    return blocks;
}

// A source can be known by its label, by its logo info, by both or by neither, and only the last
// is skipped. With info the chip shows the info's own text beside a logo. With a label alone it
// shows a star, the label and the value to one decimal, as in "Critics 7.5".
QList<CatalogDetailChip> catalogRatingChips(const CatalogItem &item, const i18n::Translations &texts)
{
    QList<CatalogDetailChip> chips;
    if (!item.ratings)
        return chips;
    for (const MediaRatingSource &rating : *item.ratings) {
        const std::optional<QString> label = ratingSourceLabel(texts, rating.source);
        const std::optional<RatingInfo> info = ratingInfoForSource(rating.source, rating.value);
        if (!label && !info)
            continue;
        CatalogDetailChip chip;
        if (info) {
            chip.text = info->text;
            chip.lead = CatalogDetailChip::Lead::logo;
            chip.logoAsset = info->assetPath;
            // The raw source name stands in when there is logo info but no translated label.
            chip.logoLabel = label.value_or(rating.source);
            chip.logoAspect = info->aspectRatio;
        } else {
            // Dereferencing the label is sound here because the check above has skipped sources
            // that lack both label and info.
            chip.text = *label + QLatin1Char(' ') + detailOneDecimal(rating.value);
            chip.lead = CatalogDetailChip::Lead::star;
        }
        // Applies to both forms of the chip, so it has to come after the text is set.
        if (rating.votes)
            chip.text += QStringLiteral(" (")
                    + texts.explore()->stats()->votes({.n = formatCompactNumber(texts, *rating.votes)})
                    + QLatin1Char(')');
        chips.append(chip);
    }
    return chips;
}

QList<CatalogDetailChip> catalogScheduleChips(const CatalogItem &item, const i18n::Translations &texts,
                                              const QDateTime &now)
{
    QList<CatalogDetailChip> chips;
    // Weekdays count from 1 for Monday to 7 for Sunday, as in ISO 8601. A value such as 0 or 8
    // drops the broadcast chip, and so does a missing time; a missing time zone only selects the
    // shorter sentence.
    if (item.broadcast && item.broadcast->weekday && *item.broadcast->weekday >= 1 && *item.broadcast->weekday <= 7) {
        const std::optional<QString> time = detailTrimmedText(item.broadcast->time);
        if (time) {
            const QString day = formatIsoWeekdayName(texts, int(*item.broadcast->weekday));
            if (const std::optional<QString> zone = detailTrimmedText(item.broadcast->timezone))
                chips.append(
                        {.text = texts.explore()->broadcastWithZone({.day = day, .time = *time, .timezone = *zone})});
            else
                chips.append({.text = texts.explore()->broadcast({.day = day, .time = *time})});
        }
    }
    // Worked out against the given time, so the label is as of the last rebuild and does not move
    // on by itself. It does not depend on the broadcast slot above.
    if (item.nextEpisode)
        chips.append({.text = nextEpisodeLabel(texts, *item.nextEpisode, now)});
    return chips;
}

// Makes one fact per role, in the order of the list below; credits with other roles are not shown.
// Someone who is both director and writer appears under both, but a name repeated within one role
// appears once, because joinCatalogValues() removes duplicates. A role without names yields
// nullopt and no fact.
QList<CatalogDetailFact> catalogCrewFacts(const CatalogItem &item, const i18n::Translations &texts)
{
    QList<CatalogDetailFact> facts;
    if (!item.credits || item.credits->isEmpty())
        return facts;
    for (const CatalogCreditRole role :
         {CatalogCreditRole::director, CatalogCreditRole::writer, CatalogCreditRole::producer,
          CatalogCreditRole::creator, CatalogCreditRole::composer}) {
        QStringList names;
        for (const CatalogCredit &credit : *item.credits) {
            if (credit.role == role)
                names.append(credit.name);
        }
        addDetailFact(facts, creditRoleLabel(texts, role), joinCatalogValues(names));
    }
    return facts;
}

// The width sets the upper limit and the number of tiles lowers it: a width of 1200 allows 3
// columns, but 2 tiles get 2. The outer max keeps the result at 1 for a count of 0, so callers can
// divide by it. CatalogItemDetailFocus documents the same width steps for its relation grid, so a
// change here has to be checked against that.
int catalogGridColumns(qreal width, int count)
{
    const int columns = width >= 1100 ? 3 : width >= 700 ? 2 : 1;
    return std::max(1, std::min(columns, count));
}

// The state is held by reference and read on each rebuild, so it must outlive this model's use of
// it. Its lowerSections() must exist by now too, because the first rebuild at the end of this
// constructor dereferences it.
CatalogItemDetailRows::CatalogItemDetailRows(CatalogItemDetailScreenState &state, const i18n::Translations &texts,
                                             std::function<QDateTime()> now, QObject *parent)
    : KeyedRowsModel(parent), m_state(state), m_texts(texts), m_now(std::move(now))
{
    // Must be settled before rebuild() below, since buildRows() calls m_now() and calling an empty
    // std::function throws.
    if (!m_now)
        m_now = [] { return appClock().now(); };
    // Each of these signals rebuilds the full list; the merge by kind keeps the effect on the view
    // small. Something new that buildRows() reads needs a signal connected here, or its row goes
    // stale.
    connect(&state, &CatalogItemDetailScreenState::detailChanged, this, &CatalogItemDetailRows::rebuild);
    connect(&state, &CatalogItemDetailScreenState::tagsChanged, this, &CatalogItemDetailRows::rebuild);
    connect(&state, &CatalogItemDetailScreenState::actionsChanged, this, &CatalogItemDetailRows::rebuild);
    connect(&state, &CatalogItemDetailScreenState::libraryMatchesChanged, this, &CatalogItemDetailRows::rebuild);
    rebuild();
}

QVariant CatalogItemDetailRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(row.kind);
    case DataRole:
        return row.data;
    case KeyRole:
        // The same string that rebuild() uses as merge key and that rowData() looks up.
        return kindName(row.kind);
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogItemDetailRows::roleNames() const
{
    return {{KindRole, "kind"}, {DataRole, "rowData"}, {KeyRole, "key"}};
}

// Gives the enumerator's own name, such as "header". Renaming an enumerator therefore changes the
// key seen by QML and by callers of rowData().
QString CatalogItemDetailRows::kindName(Kind kind)
{
    return QString::fromLatin1(QMetaEnum::fromType<Kind>().valueToKey(int(kind)));
}

QStringList CatalogItemDetailRows::kinds() const
{
    QStringList kinds;
    for (const Row &row : m_rows)
        kinds.append(kindName(row.kind));
    return kinds;
}

// There is at most one row of a kind, since buildRows() adds each kind once, so the first match is
// the only one. A kind that has nothing to show gives -1.
int CatalogItemDetailRows::indexOfKind(Kind kind) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].kind == kind)
            return i;
    }
    return -1;
}

// An empty map can mean that the row is absent or that it carries no data, as with the cast row;
// indexOfKind() tells the two apart.
QVariantMap CatalogItemDetailRows::rowData(const QString &key) const
{
    for (const Row &row : m_rows) {
        if (kindName(row.kind) == key)
            return row.data;
    }
    return {};
}

void CatalogItemDetailRows::rebuild()
{
    // Rows are paired by kind name and compared by their data, so revealing the spoiler tags, for
    // instance, announces the tags row and leaves a header with equal data untouched. The key
    // works because no kind occurs twice in a list; a second row of one kind would need a finer
    // key.
    updateKeyedRows(
            m_rows, buildRows(), [](const Row &row) { return kindName(row.kind); },
            [](const Row &a, const Row &b) { return a.data == b.data; }, {DataRole});
    // The backdrop belongs to no row, so it is compared and announced separately. It is stored
    // before the signal goes out, so a handler that reads it back gets the new value; a blank
    // address counts as none.
    const QString backdrop = detailTrimmedText(m_state.item().backdropUrl).value_or(QString());
    if (backdrop != m_backdropUrl) {
        m_backdropUrl = backdrop;
        Q_EMIT backdropUrlChanged();
    }
}

// Builds the list afresh without touching m_rows; the order of the appends is the order on the
// page. The header and library rows are there for each item, the others only while they have
// content.
QList<CatalogItemDetailRows::Row> CatalogItemDetailRows::buildRows() const
{
    const CatalogItem &item = m_state.item();
    const i18n::Translations &texts = m_texts;
    QList<Row> rows;
    QStringList genres;
    if (item.genres) {
        for (const QString &genre : *item.genres) {
            if (!genre.trimmed().isEmpty())
                genres.append(genre.trimmed());
        }
    }
    // Missing fields become empty strings, so the header always has the same keys.
    rows.append({.kind = Kind::header,
                 .data = {{QStringLiteral("posterUrl"), detailTrimmedText(item.posterUrl).value_or(QString())},
                          {QStringLiteral("tagline"), detailTrimmedText(item.tagline).value_or(QString())},
                          {QStringLiteral("title"), item.title},
                          {QStringLiteral("metaLine"), catalogMetaLine(item, texts)},
                          {QStringLiteral("genres"), genres.join(kDetailRowSeparator)}}});
    // These three helpers leave out a row with no content, so the calls below need no tests of
    // their own.
    const auto addChips = [&rows](Kind kind, const QList<CatalogDetailChip> &chips) {
        if (!chips.isEmpty())
            rows.append({.kind = kind, .data = {{QStringLiteral("chips"), detailChipsToVariant(chips)}}});
    };
    // Tests only for presence, so callers pass text through detailTrimmedText() first; otherwise a
    // blank overview would get a row.
    const auto addText = [&rows](Kind kind, const std::optional<QString> &text) {
        if (text)
            rows.append({.kind = kind, .data = {{QStringLiteral("text"), *text}}});
    };
    const auto addFacts = [&rows](Kind kind, const QList<CatalogDetailFact> &facts) {
        if (!facts.isEmpty())
            rows.append({.kind = kind, .data = {{QStringLiteral("facts"), detailFactsToVariant(facts)}}});
    };
    addChips(Kind::stats, catalogStatsChips(item, texts));
    addText(Kind::overview, detailTrimmedText(item.overview));
    addText(Kind::background, detailTrimmedText(item.background));
    addFacts(Kind::facts, catalogFacts(item, texts));
    const QList<CatalogDetailRecommender> recommenders = catalogRecommenders(item, texts);
    if (!recommenders.isEmpty()) {
        QVariantList blocks;
        for (const CatalogDetailRecommender &block : recommenders)
            blocks.append(
                    QVariantMap{{QStringLiteral("heading"), block.heading}, {QStringLiteral("note"), block.note}});
        rows.append({.kind = Kind::recommenders, .data = {{QStringLiteral("blocks"), blocks}}});
    }
    addChips(Kind::ratings, catalogRatingChips(item, texts));
    addChips(Kind::schedule, catalogScheduleChips(item, texts, m_now()));
    addFacts(Kind::crew, catalogCrewFacts(item, texts));
    if (m_state.hasTags())
        rows.append({.kind = Kind::tags,
                     .data = {{QStringLiteral("names"), m_state.visibleTagNames()},
                              {QStringLiteral("reveal"), m_state.hasSpoilerReveal()}}});
    // The two link rows carry a range into one shared list of links, streaming ones first, and not
    // the links themselves. With 2 streaming and 3 other links this row has first 0 and count 2,
    // and the next has first 2 and count 3. The link model must keep that order for the ranges to
    // fit.
    if (!m_state.streamingLinks().isEmpty())
        rows.append({.kind = Kind::watchOn,
                     .data = {{QStringLiteral("first"), 0},
                              {QStringLiteral("count"), int(m_state.streamingLinks().size())}}});
    if (!m_state.otherLinks().isEmpty())
        rows.append({.kind = Kind::links,
                     .data = {{QStringLiteral("first"), int(m_state.streamingLinks().size())},
                              {QStringLiteral("count"), int(m_state.otherLinks().size())}}});
    // Added without a condition: the state value tells the view what to show, even when there are
    // no copies.
    rows.append({.kind = Kind::library, .data = {{QStringLiteral("state"), int(m_state.libraryState())}}});
    const CatalogItemDetailSections &lower = *m_state.lowerSections();
    // The last three rows say only that a section is there; their data is empty, so two rebuilds
    // find them equal and a change inside a section is not announced through this model.
    if (lower.hasCast())
        rows.append({.kind = Kind::cast, .data = {}});
    if (lower.hasRelations())
        rows.append({.kind = Kind::relations, .data = {}});
    if (lower.hasRelated())
        rows.append({.kind = Kind::related, .data = {}});
    return rows;
}

} // namespace zorvan
