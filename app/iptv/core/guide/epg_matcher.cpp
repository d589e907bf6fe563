/*
 * Indexes playlist channels by guide id and by normalised name, and lets guide channels claim them
 * through those indexes. EpgSourceBinder queues a source's guide channels until the first
 * programme asks for its targets; that call binds the whole queue with claimAll and keeps the
 * result for the rest of the source. Claims live in the matcher, so binders sharing one matcher
 * take precedence in the order in which they first bind. A playlist channel claimed once is not
 * given to another guide channel.
 */
#include "app/iptv/core/guide/epg_matcher.h"

#include <QRegularExpression>

#include <algorithm>

namespace zorvan {

namespace {

// Indexing and lookup both go through this key, so " News1.uk " in a playlist meets "news1.UK" in
// a guide.
QString guideIdKey(const QString &id)
{
    return id.trimmed().toLower();
}

// Appends the ids of `from` that `to` does not hold yet.
void appendNew(QStringList &to, const QStringList &from)
{
    for (const QString &id : from)
        if (!to.contains(id))
            to.append(id);
}

// The option makes \s follow Unicode properties instead of matching ASCII spaces only.
QRegularExpression unicodePattern(const char *source)
{
    return QRegularExpression(QString::fromUtf8(source), QRegularExpression::UseUnicodePropertiesOption);
}

// The patterns of the name normalisation, on lower-cased text.
struct NamePatterns
{
    // Marker symbols providers add to names (circled letters such as "Ⓢ" or
    // "Ⓖ", "™", emoji): taken out before the compatibility decomposition,
    // which would turn a circled letter into a letter of the name.
    QRegularExpression symbols = unicodePattern("\\p{So}+");
    QRegularExpression marks = unicodePattern("\\p{M}+");
    QRegularExpression countryPrefix = unicodePattern("^\\|?[a-z]{2,3}\\s*[:|]\\s*");
    QRegularExpression bracketed = unicodePattern("\\([^)]*\\)|\\[[^\\]]*\\]");
    // "+" and "&" survive, so "Film+" and "Film" stay different names.
    QRegularExpression other = unicodePattern("[^\\p{L}\\p{N}+&]+");
    QRegularExpression spaces = unicodePattern("\\s+");
    // The leading space keeps a channel named just "4K" from losing its whole name, and the end
    // anchor leaves "HD Sport" untouched.
    QRegularExpression quality = unicodePattern("\\s+(hd|fhd|uhd|sd|4k|hevc|h265|1080p|720p|50fps|60fps)$");
};

// Compiled on the first call and reused, since normalize runs for every row and for many guide
// names.
const NamePatterns &namePatterns()
{
    static const NamePatterns patterns;
    return patterns;
}

} // namespace

QString ChannelMatchRow::toString() const
{
    return QStringLiteral("ChannelMatchRow(%1, %2, tvgId=%3)")
            .arg(channelId, name, tvgId ? *tvgId : QStringLiteral("null"));
}

QString EpgClaim::toString() const
{
    return QStringLiteral("EpgClaim(%1 bound, %2 shadowed)").arg(bound.size()).arg(shadowed);
}

// The patterns are written for lower case, so lower-casing precedes them. "UK: News 1 HD (Backup)"
// loses its prefix, then the bracketed part, giving "news 1 hd"; the loop drops "hd" and the
// result is "news1". Text made of symbols alone gives an empty string, which callers must not use
// as a key.
QString EpgNames::normalize(const QString &text)
{
    const NamePatterns &p = namePatterns();
    QString name = text;
    name.replace(p.symbols, QStringLiteral(" "));
    name = name.normalized(QString::NormalizationForm_KD);
    // Works only after the decomposition, which splits "é" into "e" and a separate accent.
    name.remove(p.marks);
    name = name.toLower();
    name.replace(QChar(0x03C2), QChar(0x03C3)); // final sigma
    name = name.trimmed();
    // Has to run before `other`, which would turn the ":" or "|" that marks a prefix into a space;
    // the brackets below depend on the same order.
    name.remove(p.countryPrefix);
    name.replace(p.bracketed, QStringLiteral(" "));
    name.replace(p.other, QStringLiteral(" "));
    name.replace(p.spaces, QStringLiteral(" "));
    name = name.trimmed();
    // Each round strips one trailing quality word: "sport hd 50fps" becomes "sport hd", then
    // "sport", and the next round changes nothing and ends the loop.
    for (;;) {
        QString shorter = name;
        shorter.remove(p.quality);
        shorter = shorter.trimmed();
        if (shorter == name)
            break;
        name = shorter;
    }
    // Guides and playlists space the same name apart differently ("ITV 1",
    // "ITV1"): names compare without their spaces.
    name.remove(QLatin1Char(' '));
    return name;
}

EpgMatcher::EpgMatcher(const QList<ChannelMatchRow> &rows)
{
    for (const ChannelMatchRow &row : rows) {
        if (row.tvgId) {
            const QString key = guideIdKey(*row.tvgId);
            // Rows with a blank guide id must not share an entry, or a blank id in a guide would
            // match them all.
            if (!key.isEmpty())
                m_byGuideId[key].append(row.channelId);
        }
        const QString name = EpgNames::normalize(row.name);
        if (!name.isEmpty())
            m_byName[name].append(row.channelId);
    }
}

QStringList EpgMatcher::guideIdHits(const QString &id) const
{
    return m_byGuideId.value(guideIdKey(id));
}

// Every display name in order, then the id itself, as a name.
QStringList EpgMatcher::nameHits(const XmltvChannel &channel) const
{
    QStringList hits;
    QStringList texts = channel.displayNames;
    texts.append(channel.id);
    for (const QString &text : std::as_const(texts)) {
        const QString name = EpgNames::normalize(text);
        if (!name.isEmpty())
            appendNew(hits, m_byName.value(name));
    }
    return hits;
}

QStringList EpgMatcher::unclaimed(const QStringList &ids) const
{
    QStringList free;
    for (const QString &id : ids)
        if (!m_claimed.contains(id))
            free.append(id);
    return free;
}

void EpgMatcher::claim(const QStringList &ids)
{
    for (const QString &id : ids)
        m_claimed.insert(id);
}

// A guide channel takes every free playlist channel it matches, so one list can hold several, such
// as the HD and SD variants of a name.
EpgClaim EpgMatcher::claimAll(const QList<XmltvChannel> &guideChannels)
{
    // Copied before this call claims anything, so that the shadowed count can tell earlier claims
    // from those made here.
    const QSet<QString> earlier = m_claimed;
    EpgClaim result;
    // By guide id first, then by name, each pass in document order.
    const auto bindPass = [&](const auto &hitsOf) {
        for (const XmltvChannel &channel : guideChannels) {
            const QString id = channel.id.trimmed();
            // Skips guide channels bound in the first pass as well as repeats of an id already
            // bound; a repeat whose predecessors found nothing free still gets its try.
            if (result.bound.contains(id))
                continue;
            const QStringList free = unclaimed(hitsOf(channel, id));
            if (free.isEmpty())
                continue;
            claim(free);
            result.bound.insert(id, free);
        }
    };
    // The id pass covers the whole list before any name is tried, so a name match near the top
    // cannot take a playlist channel that a later entry matches by id.
    bindPass([this](const XmltvChannel &, const QString &id) { return guideIdHits(id); });
    bindPass([this](const XmltvChannel &channel, const QString &) { return nameHits(channel); });
    QSet<QString> counted;
    for (const XmltvChannel &channel : guideChannels) {
        const QString id = channel.id.trimmed();
        if (result.bound.contains(id) || counted.contains(id))
            continue;
        counted.insert(id);
        QStringList candidates = guideIdHits(id);
        candidates.append(nameHits(channel));
        const bool allEarlier = std::all_of(candidates.cbegin(), candidates.cend(),
                                            [&earlier](const QString &c) { return earlier.contains(c); });
        // all_of is true for an empty list, so guide channels that match nothing are ruled out
        // separately. One whose match was taken by a sibling in this call is not counted either.
        if (!candidates.isEmpty() && allEarlier)
            ++result.shadowed;
    }
    return result;
}

QStringList EpgMatcher::claimId(const QString &id)
{
    const QStringList free = unclaimed(guideIdHits(id));
    claim(free);
    return free;
}

void EpgSourceBinder::addChannel(const XmltvChannel &channel)
{
    if (!m_claim)
        m_pending.append(channel);
}

// The first call ends the collecting phase, even when no guide channel was queued; ids without a
// binding can still find their channels by guide id below.
QStringList EpgSourceBinder::targets(const XmltvProgramme &programme)
{
    if (!m_claim) {
        m_claim = m_matcher.claimAll(m_pending);
        m_pending.clear();
    }
    const QString id = programme.channelId.trimmed();
    const auto bound = m_claim->bound.constFind(id);
    if (bound != m_claim->bound.constEnd())
        return *bound;
    const QString key = id.toLower();
    auto cached = m_unboundById.find(key);
    // The answer has to be cached, even when empty: claimId claims what it returns, so asking
    // again for the second programme of the same id would give nothing.
    if (cached == m_unboundById.end())
        cached = m_unboundById.insert(key, m_matcher.claimId(id));
    return *cached;
}

} // namespace zorvan
