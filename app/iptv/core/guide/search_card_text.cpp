/*
 * Builds the texts of one search result card from a hit, and gives the card types their readable
 * forms. SearchCardText::of picks one timing alternative from the section and the current time;
 * timingLine then turns whichever alternative is held into a single line. A card for a hit without
 * a programme carries no timing.
 */
#include "app/iptv/core/guide/search_card_text.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/guide/guide_copy.h"

#include <QHashFunctions>

namespace zorvan {

namespace {

QString cardFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString toString(SearchSection section)
{
    switch (section) {
    case SearchSection::onNow:
        return QStringLiteral("SearchSection.onNow");
    case SearchSection::later:
        return QStringLiteral("SearchSection.later");
    case SearchSection::channels:
        return QStringLiteral("SearchSection.channels");
    }
    // Reached only when the value is none of the enumerators, for instance after a cast from an
    // integer.
    return {};
}

QString SearchCardStarts::toString() const
{
    return QStringLiteral("SearchCardStarts(") + text + QLatin1Char(')');
}

QString SearchCardRange::toString() const
{
    return QStringLiteral("SearchCardRange(") + range + QLatin1Char(')');
}

QString SearchCardAiring::toString() const
{
    return QStringLiteral("SearchCardAiring(") + range + QStringLiteral(", ") + QString::number(progress)
            + QStringLiteral(", ") + remaining + QLatin1Char(')');
}

QString SearchCardAiring::line() const
{
    return range + QStringLiteral(" \u00B7 ") + remaining;
}

size_t qHash(const SearchCardAiring &value, size_t seed)
{
    return qHashMulti(seed, value.range, value.progress, value.remaining);
}

QString toString(const SearchCardTiming &timing)
{
    return std::visit([](const auto &value) { return value.toString(); }, timing);
}

QString timingLine(const SearchCardTiming &timing)
{
    if (const auto *starts = std::get_if<SearchCardStarts>(&timing))
        return starts->text;
    if (const auto *range = std::get_if<SearchCardRange>(&timing))
        return range->range;
    // Only the airing alternative is left here. A new alternative without a branch above would
    // make std::get throw std::bad_variant_access.
    return std::get<SearchCardAiring>(timing).line();
}

QString SearchCardText::toString() const
{
    // The qualified name is needed: inside this member a plain toString finds the member itself,
    // which takes no argument.
    return QStringLiteral("SearchCardText(") + eyebrow + QStringLiteral(", live: ") + cardFlag(live)
            + QStringLiteral(", ") + title + QStringLiteral(", dim: ") + cardFlag(dim) + QStringLiteral(", ")
            + (timing ? zorvan::toString(*timing) : QStringLiteral("null")) + QLatin1Char(')');
}

SearchCardText SearchCardText::of(const i18n::Translations &texts, SearchSection section, const SearchHit &hit,
                                  qint64 nowMs, bool use24Hour)
{
    SearchCardText card;
    card.eyebrow = GuideCopy::eyebrow(hit.channel);
    if (!hit.programme) {
        card.title = texts.iptv()->noGuideInformation();
        card.dim = true;
        return card;
    }
    const Programme &programme = *hit.programme;
    // The end is exclusive, so of two back-to-back programmes only one is airing: one from 20:00
    // to 21:00 is on at 20:00 sharp and over at 21:00 sharp.
    const bool airing = programme.startMs <= nowMs && nowMs < programme.endMs;
    card.title = programme.title;
    // This returns before live is set, so a card of this section is never live, even once the
    // start has passed.
    if (section == SearchSection::later) {
        card.timing = SearchCardStarts{GuideCopy::searchStarts(texts, programme.startMs, nowMs, use24Hour)};
        return card;
    }
    card.live = airing;
    const QString range = GuideCopy::timeRange(texts, programme.startMs, programme.endMs, use24Hour);
    if (airing)
        card.timing =
                SearchCardAiring{range, programme.progress(nowMs), GuideCopy::remaining(texts, programme.endMs, nowMs)};
    else
        card.timing = SearchCardRange{range};
    return card;
}

} // namespace zorvan
