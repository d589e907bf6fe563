/*
 * Sorts loaded programmes under the channels they belong to and answers which one is current and
 * which are marked for recording. Programmes are first grouped by channel identifier, then picked,
 * matched and ordered for each channel, so lookups later are a single hash access by scope key.
 * Recording marks work by shared keys: jobs and programmes are both turned into key sets, and any
 * overlap counts as a mark. The index depends on the channel list, so a changed list needs a
 * reindex.
 */
#include "app/live_tv/screens/tabs/guide_programs.h"

#include "app/live_tv/core/live_tv_matching.h"

#include <algorithm>

namespace zorvan {

namespace {

// The null characters keep the three parts apart, so server "a" with value "bc" cannot yield the
// same key as server "ab" with value "c".
QString recordingKey(const QString &serverId, QLatin1StringView kind, const QString &value)
{
    return serverId + QChar(u'\0') + kind + QChar(u'\0') + value;
}

} // namespace

QHash<QString, GuideProgramList> indexProgramsByChannel(const GuideProgramList &programs,
                                                        const QList<LiveTvChannel> &channels)
{
    // Positions by channel identifier, in list order.
    QHash<QString, QList<qsizetype>> groups;
    // Grouping first means each channel looks at its own candidates instead of scanning the whole
    // programme list.
    groups.reserve(channels.size());
    for (qsizetype i = 0; i < programs.size(); ++i) {
        const std::optional<QString> &id = programs[i]->channelIdentifier;
        if (!id)
            continue;
        if (const std::optional<QString> present = presentLiveTvText(id))
            groups[*present].append(i);
    }

    QHash<QString, GuideProgramList> index;
    index.reserve(channels.size());
    QList<qsizetype> picked;
    for (const LiveTvChannel &channel : channels) {
        picked.clear();
        const auto byKey = groups.constFind(channel.key);
        if (byKey != groups.constEnd())
            picked = *byKey;
        // When the identifier equals the key, both lookups would return the same group and list
        // its programmes twice.
        if (channel.identifier && *channel.identifier != channel.key) {
            const auto byId = groups.constFind(*channel.identifier);
            // The two groups hold different identifiers, so no programme is in both.
            if (byId != groups.constEnd())
                picked.append(*byId);
        }
        const std::optional<QString> provider = liveTvProviderIdentifierForChannel(channel);
        GuideProgramList list;
        list.reserve(picked.size());
        for (const qsizetype i : std::as_const(picked)) {
            if (liveTvProgramMatchesChannel(*programs[i], channel, provider))
                list.append(programs[i]);
        }
        // A missing start counts as 0 and so sorts before positive times. The stable sort keeps
        // programmes with equal starts in the order they were picked, key matches before
        // identifier matches.
        std::stable_sort(list.begin(), list.end(), [](const GuideProgram &a, const GuideProgram &b) {
            return a->beginsAt.value_or(0) < b->beginsAt.value_or(0);
        });
        // If two channels share a scope key, the later one's list replaces the earlier.
        index.insert(liveTvChannelScopeKey(channel), std::move(list));
    }
    return index;
}

// Ends are exclusive. With programmes at 100 to 200 and 300 to 400, time 150 gives the first and
// 250 falls in the gap and gives the second; at 500 all have ended and the first is returned. An
// empty list gives a null pointer.
GuideProgram findCurrentProgram(const GuideProgramList &programs, qint64 nowSecs)
{
    for (const GuideProgram &program : programs) {
        if (program->beginsAt.value_or(0) <= nowSecs && nowSecs < program->endsAt.value_or(0))
            return program;
    }
    for (const GuideProgram &program : programs) {
        if (program->endsAt.value_or(0) > nowSecs)
            return program;
    }
    return programs.isEmpty() ? GuideProgram() : programs.first();
}

QSet<QString> recordingKeysForProgram(const LiveTvProgram &program, const std::optional<QString> &fallbackServerId)
{
    std::optional<QString> serverId = presentLiveTvText(program.serverId);
    if (!serverId)
        serverId = presentLiveTvText(fallbackServerId);
    if (!serverId)
        return {};
    QSet<QString> keys;
    for (const std::optional<QString> *value : {&program.ratingKey, &program.guid, &program.key}) {
        if (const std::optional<QString> present = presentLiveTvText(*value))
            keys.insert(recordingKey(*serverId, QLatin1StringView("media"), *present));
    }
    const std::optional<QString> channel = presentLiveTvText(program.channelIdentifier);
    if (channel && program.beginsAt) {
        // Channel "c7" from 100 to 200 gives "c7|100|200"; without an end it gives "c7|100|", so
        // the open end stays distinct.
        const QString slot = *channel + QLatin1Char('|') + QString::number(*program.beginsAt) + QLatin1Char('|')
                + (program.endsAt ? QString::number(*program.endsAt) : QString());
        keys.insert(recordingKey(*serverId, QLatin1StringView("slot"), slot));
    }
    return keys;
}

bool isActiveScheduledGrab(const MediaGrabOperation &operation)
{
    // Case and surrounding spaces do not matter: " Recording " counts as active, while a status
    // outside the list, such as "complete", does not.
    const QString status = operation.status.value_or(QString()).trimmed().toLower();
    return status.isEmpty() || status == u"scheduled" || status == u"grabbing" || status == u"recording";
}

void GuidePrograms::setPrograms(GuideProgramList programs, const QList<LiveTvChannel> &channels)
{
    // The new list must be in place before reindex, which reads m_programs.
    m_programs = std::move(programs);
    reindex(channels);
}

void GuidePrograms::reindex(const QList<LiveTvChannel> &channels)
{
    m_byChannel = indexProgramsByChannel(m_programs, channels);
}

const GuideProgramList &GuidePrograms::programsForChannel(const LiveTvChannel &channel) const
{
    // The result is a reference, so a channel without an entry needs an empty list that outlives
    // the call.
    static const GuideProgramList none;
    const auto it = m_byChannel.constFind(liveTvChannelScopeKey(channel));
    return it == m_byChannel.constEnd() ? none : *it;
}

bool GuidePrograms::isRecordingScheduled(const LiveTvProgram &program) const
{
    if (m_scheduledKeys.isEmpty())
        return false;
    const QSet<QString> keys = recordingKeysForProgram(program);
    // One common key is enough, so a job that knows only the slot still marks a programme that
    // also has media keys.
    return std::any_of(keys.begin(), keys.end(), [this](const QString &key) { return m_scheduledKeys.contains(key); });
}

bool GuidePrograms::applyRecordingChange(const LiveTvProgram &program, bool scheduled)
{
    const QSet<QString> keys = recordingKeysForProgram(program);
    if (keys.isEmpty())
        return false;
    QSet<QString> next = m_scheduledKeys;
    if (scheduled)
        next.unite(keys);
    else
        next.subtract(keys);
    m_scheduledKeys = std::move(next);
    return true;
}

} // namespace zorvan
