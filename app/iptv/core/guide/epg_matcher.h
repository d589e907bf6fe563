#pragma once

// Which playlist channels receive the programmes of a guide source: guide
// channels bind to playlist channels by guide id first, then by normalised
// name; a playlist channel is served by one guide channel per guide build,
// and earlier sources take precedence over later ones. UI-free; one guide
// build runs it on one thread.

#include "app/iptv/core/xmltv/xmltv_parser.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// A stored channel of the playlist, as matching reads it.
struct ChannelMatchRow
{
    QString channelId;
    QString name;
    std::optional<QString> tvgId;

    bool operator==(const ChannelMatchRow &) const = default;
    QString toString() const;
};

// What binding one source's guide channels gave: the playlist channels each
// guide channel (its id as read, trimmed) received, and how many guide
// channels got nothing because earlier sources had claimed all they match.
struct EpgClaim
{
    QHash<QString, QStringList> bound;
    int shadowed = 0;

    QString toString() const;
};

namespace EpgNames {
// A channel name as matching compares it: compatibility-decomposed without
// marks, lower-cased, without a country prefix ("UK:", "|FR|"), bracketed
// parts, punctuation and trailing quality words ("HD", "HEVC", ...).
QString normalize(const QString &text);
} // namespace EpgNames

// One per guide build of one playlist: the channels' guide-id and name
// indexes and the channels already bound during this build.
class EpgMatcher
{
public:
    explicit EpgMatcher(const QList<ChannelMatchRow> &rows);

    // Binds a source's guide channels and claims every playlist channel bound.
    EpgClaim claimAll(const QList<XmltvChannel> &guideChannels);
    // The not yet claimed playlist channels whose guide id is `id` (trimmed,
    // case ignored), claimed now.
    QStringList claimId(const QString &id);

private:
    QStringList guideIdHits(const QString &id) const;
    QStringList nameHits(const XmltvChannel &channel) const;
    QStringList unclaimed(const QStringList &ids) const;
    void claim(const QStringList &ids);

    QHash<QString, QStringList> m_byGuideId;
    QHash<QString, QStringList> m_byName;
    QSet<QString> m_claimed;
};

// One per guide source: collects the source's guide channels until its first
// programme, binds them then, and routes every programme to its channels.
class EpgSourceBinder
{
public:
    explicit EpgSourceBinder(EpgMatcher &matcher) : m_matcher(matcher) {}

    // The guide parser's channel callback; channels after the first programme are ignored.
    void addChannel(const XmltvChannel &channel);
    // The playlist channels that receive `programme`, possibly none.
    QStringList targets(const XmltvProgramme &programme);
    // Absent until the first programme arrived.
    const std::optional<EpgClaim> &claim() const { return m_claim; }

private:
    EpgMatcher &m_matcher;
    QList<XmltvChannel> m_pending;
    std::optional<EpgClaim> m_claim;
    QHash<QString, QStringList> m_unboundById;
};

} // namespace zorvan
