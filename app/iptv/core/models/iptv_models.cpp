/*
 * Turns the IPTV values into stored texts, display texts and hashes, and reads stored texts back.
 * Nothing here keeps state; each result follows from the arguments alone. Reading an AutoRefresh
 * back goes through the same stored() that writes it, while PlaylistKind compares with its own
 * literal, so a changed text must be changed in both places there. The hashes chain: each step
 * takes the seed the previous one returned, optional fields go through hashOptional, and the two
 * variants mix in their index before their content.
 */
#include "app/iptv/core/models/iptv_models.h"

#include "app/iptv/core/models/value_hash.h"
#include "app/iptv/core/redaction/redacted_host.h"

#include <algorithm>

namespace zorvan {

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString stored(PlaylistKind kind)
{
    return kind == PlaylistKind::xtream ? QStringLiteral("XTREAM") : QStringLiteral("M3U");
}

QString stored(AutoRefresh value)
{
    switch (value) {
    case AutoRefresh::off:
        return QStringLiteral("OFF");
    case AutoRefresh::h6:
        return QStringLiteral("H6");
    case AutoRefresh::h12:
        return QStringLiteral("H12");
    case AutoRefresh::h24:
        return QStringLiteral("H24");
    }
    // Reached only by a number outside the enum, for instance from a cast; it falls back to the
    // same h6 that autoRefreshFromStored uses. With no default label, a compiler can warn when a
    // new enumerator is left out above.
    return QStringLiteral("H6");
}

int hours(AutoRefresh value)
{
    switch (value) {
    case AutoRefresh::off:
        return 0;
    case AutoRefresh::h6:
        return 6;
    case AutoRefresh::h12:
        return 12;
    case AutoRefresh::h24:
        return 24;
    }
    // The same fallback as in stored(): an out-of-range value counts as h6 in both, so text and
    // interval agree.
    return 6;
}

PlaylistKind playlistKindFromStored(const std::optional<QString> &text)
{
    // The presence test runs first, so an absent text is never dereferenced. The comparison is
    // exact: "xtream" in lower case gives m3u.
    return text && *text == QLatin1String("XTREAM") ? PlaylistKind::xtream : PlaylistKind::m3u;
}

AutoRefresh autoRefreshFromStored(const std::optional<QString> &text)
{
    if (text) {
        // Compares with what stored() writes for each value instead of keeping a second table, so
        // a new enumerator is readable once stored() knows it. "H12" gives h12; "h12" matches
        // nothing and ends at h6.
        for (const AutoRefresh value : enumValues<AutoRefresh>()) {
            if (stored(value) == *text)
                return value;
        }
    }
    return AutoRefresh::h6;
}

QString Playlist::toString() const
{
    return QStringLiteral("Playlist(id=") + id + QStringLiteral(", name=") + name + QStringLiteral(", kind=")
            + stored(kind) + QStringLiteral(", host=") + host + QLatin1Char(')');
}

// Covers the same fields as the defaulted equality, so equal playlists hash alike. A refresh that
// changes a count or a time changes the hash too, so a playlist used as a key is not found by its
// newer copy.
size_t qHash(const Playlist &value, size_t seed)
{
    seed = qHashMulti(seed, value.id, value.name, int(value.kind), value.host, int(value.autoRefresh),
                      value.epgOffsetMinutes, value.channelCount, value.categoryCount);
    seed = hashOptional(value.lastRefreshedAt, seed);
    seed = hashOptional(value.lastEpgRefreshedAt, seed);
    return hashOptional(value.lastError, seed);
}

QString ChannelCategory::toString() const
{
    return QStringLiteral("ChannelCategory(") + playlistId + QLatin1Char('/') + id + QStringLiteral(", ") + name
            + QLatin1Char(')');
}

size_t qHash(const ChannelCategory &value, size_t seed)
{
    return qHashMulti(seed, value.playlistId, value.id, value.name);
}

std::optional<QString> StreamHeaders::checkedValue(const QString &text)
{
    // Trimming comes before the checks: a line break at either end is removed, one in the middle
    // makes the value refused. The length counts after trimming, so 1024 characters pass and 1025
    // do not.
    const QString value = text.trimmed();
    if (value.isEmpty() || value.size() > kMaxValueLength)
        return std::nullopt;
    // Accepts 0x20 to 0x7E. A tab (0x09) inside the text or an "é" (0xE9) refuses the whole value;
    // nothing is stripped or replaced.
    const bool printable = std::all_of(value.cbegin(), value.cend(),
                                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    if (!printable)
        return std::nullopt;
    return value;
}

size_t qHash(const StreamHeaders &value, size_t seed)
{
    seed = hashOptional(value.userAgent, seed);
    seed = hashOptional(value.referrer, seed);
    return hashOptional(value.origin, seed);
}

QString Channel::toString() const
{
    return QStringLiteral("Channel(") + playlistId + QLatin1Char('/') + id + QStringLiteral(", #")
            + QString::number(number) + QLatin1Char(' ') + name + QLatin1Char(')');
}

size_t qHash(const Channel &value, size_t seed)
{
    seed = qHashMulti(seed, value.playlistId, value.id, value.name, value.number, value.categoryId);
    return hashOptional(value.logoUrl, seed);
}

QString ChannelKey::toString() const
{
    return QStringLiteral("ChannelKey(") + playlistId + QLatin1Char('/') + channelId + QLatin1Char(')');
}

size_t qHash(const ChannelKey &value, size_t seed)
{
    return qHashMulti(seed, value.playlistId, value.channelId);
}

QString Programme::toString() const
{
    return QStringLiteral("Programme(") + playlistId + QLatin1Char('/') + channelId + QStringLiteral(", ")
            + QString::number(startMs) + QLatin1Char('-') + QString::number(endMs) + QStringLiteral(", ") + title
            + QLatin1Char(')');
}

double Programme::progress(qint64 nowMs) const
{
    // Keeps the divisor at 1 or more. From 1000 to 5000, a time of 2000 gives 1000 / 4000 = 0.25
    // and 6000 gives 1.25, clamped to 1.0. With end equal to start, the result is 0.0 at the start
    // and 1.0 a millisecond later.
    const qint64 duration = endMs - startMs > 0 ? endMs - startMs : 1;
    return std::clamp(double(nowMs - startMs) / double(duration), 0.0, 1.0);
}

size_t qHash(const Programme &value, size_t seed)
{
    seed = qHashMulti(seed, value.playlistId, value.channelId, value.startMs, value.endMs, value.title);
    seed = hashOptional(value.subtitle, seed);
    seed = hashOptional(value.description, seed);
    return hashOptional(value.category, seed);
}

QString EpgSource::toString() const
{
    return QStringLiteral("EpgSource(id=") + id + QStringLiteral(", playlistId=") + playlistId
            + QStringLiteral(", url=") + redactedHost(url) + QStringLiteral(", isProvider=") + boolText(isProvider)
            + QStringLiteral(", enabled=") + boolText(enabled) + QStringLiteral(", programmeCount=")
            + QString::number(programmeCount) + QStringLiteral(", lastError=")
            + lastError.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

size_t qHash(const EpgSource &value, size_t seed)
{
    seed = qHashMulti(seed, value.id, value.playlistId, value.url, value.isProvider, value.enabled,
                      value.programmeCount);
    seed = hashOptional(value.lastFetchedAt, seed);
    return hashOptional(value.lastError, seed);
}

size_t qHash(const SearchHit &value, size_t seed)
{
    seed = qHash(value.channel, seed);
    // A hit without a programme still mixes a value in, so it does not simply return the hash of
    // its channel.
    return value.programme ? qHash(*value.programme, seed) : qHashMulti(seed, false);
}

QString M3uInput::toString() const
{
    // The mask is fixed text, so the output does not even tell whether a guide address was typed.
    return QStringLiteral("M3u(name=") + name + QStringLiteral(", url=***, epgUrl=***)");
}

size_t qHash(const M3uInput &value, size_t seed)
{
    return qHashMulti(seed, value.name, value.url, value.epgUrl);
}

QString XtreamInput::toString() const
{
    return QStringLiteral("Xtream(name=") + name + QStringLiteral(", server=") + redactedHost(server)
            + QStringLiteral(", username=") + username + QStringLiteral(", password=***)");
}

size_t qHash(const XtreamInput &value, size_t seed)
{
    return qHashMulti(seed, value.name, value.server, value.username, value.password);
}

PlaylistKind kind(const PlaylistInput &input)
{
    return std::holds_alternative<XtreamInput>(input) ? PlaylistKind::xtream : PlaylistKind::m3u;
}

QString toString(const PlaylistInput &input)
{
    // The generic lambda is compiled for each alternative, so a new kind of input needs a
    // toString() of its own before this builds.
    return std::visit([](const auto &variant) { return variant.toString(); }, input);
}

size_t qHash(const PlaylistInput &value, size_t seed)
{
    // The index goes in first, so the two kinds of input start from different seeds even when
    // their texts are the same. The lambda then captures this new seed, not the caller's.
    seed = qHashMulti(seed, value.index());
    return std::visit([seed](const auto &variant) { return qHash(variant, seed); }, value);
}

bool isFinal(const RefreshProgress &progress)
{
    // Lists the final states by type: a state added to the variant counts as running until it is
    // named here.
    return std::holds_alternative<RefreshDone>(progress) || std::holds_alternative<RefreshFailed>(progress);
}

size_t qHash(const RefreshProgress &value, size_t seed)
{
    // RefreshChannels and RefreshGuide both hold a single count; with 5 in each, only the index
    // tells their hashes apart.
    seed = qHashMulti(seed, value.index());
    if (const auto *channels = std::get_if<RefreshChannels>(&value))
        return qHashMulti(seed, channels->count);
    if (const auto *guide = std::get_if<RefreshGuide>(&value))
        return qHashMulti(seed, guide->count);
    if (const auto *done = std::get_if<RefreshDone>(&value))
        return qHashMulti(seed, done->channelCount, done->programmeCount);
    if (const auto *failed = std::get_if<RefreshFailed>(&value))
        return qHashMulti(seed, failed->message);
    // RefreshConnecting has no fields, so the index already mixed in is its whole hash.
    return seed;
}

} // namespace zorvan
