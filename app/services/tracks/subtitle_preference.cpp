/*
 * Turns a chosen subtitle into a form that can outlive its file, and gives both the preference and
 * the intent a text form and a hash. A player track becomes a preference through trackOrNull;
 * demoteToIntent later replaces the concrete track with its descriptive fields through
 * SubtitleIntent::fromTrack. The hashes work field by field and must stay consistent with the
 * defaulted equality operators of the types.
 */
#include "app/services/tracks/subtitle_preference.h"

#include "app/services/tracks/subtitle_forced_semantics.h"
#include "app/utils/text/optional_text.h"

#include <QHashFunctions>

namespace zorvan {

namespace {

// Missing and empty text are both blank; text of spaces only is not.
bool subtitleTextIsBlank(const std::optional<QString> &text)
{
    return !text || text->isEmpty();
}

// A missing text hashes like an empty one. The two compare unequal, so this costs at most a
// collision. Equal tracks must hash alike, so only fields that take part in the track's equality
// belong here.
size_t hashTrack(const SubtitleTrack &t, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, t.id);
    seed = combine(seed, t.title.value_or(QString()));
    seed = combine(seed, t.language.value_or(QString()));
    seed = combine(seed, t.codec.value_or(QString()));
    seed = combine(seed, t.isDefault);
    seed = combine(seed, t.isForced);
    seed = combine(seed, t.isExternal);
    seed = combine(seed, t.isContainer);
    return combine(seed, t.uri.value_or(QString()));
}

} // namespace

std::optional<SubtitleIntent> SubtitleIntent::fromTrack(const SubtitleTrack &track)
{
    if (track.id == u"no")
        return std::nullopt;
    if (subtitleTextIsBlank(track.title) && subtitleTextIsBlank(track.language) && subtitleTextIsBlank(track.codec))
        return std::nullopt;
    // The id and uri are left behind, as they identify the track only within its own file. The
    // forced flag is widened here, so a track marked forced only by its title still yields a
    // forced intent.
    return SubtitleIntent{.language = track.language,
                          .forced = effectiveForced(track),
                          .title = track.title,
                          .codec = track.codec,
                          .external = track.isExternal};
}

// The external flag takes part in equality and the hash but is not printed, so two different
// intents can print the same text.
QString SubtitleIntent::toString() const
{
    return QStringLiteral("SubtitleIntent(") + textOrNull(language) + QStringLiteral(", forced: ")
            + (forced ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", title: ")
            + textOrNull(title) + QStringLiteral(", codec: ") + textOrNull(codec) + QLatin1Char(')');
}

size_t qHash(const SubtitleIntent &intent, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, intent.language.value_or(QString()));
    seed = combine(seed, intent.forced);
    seed = combine(seed, intent.title.value_or(QString()));
    seed = combine(seed, intent.codec.value_or(QString()));
    return combine(seed, intent.external);
}

std::optional<SubtitlePreference> SubtitlePreference::trackOrNull(const std::optional<SubtitleTrack> &track)
{
    if (!track)
        return std::nullopt;
    if (track->id == u"no")
        return off();
    return SubtitlePreference::track(*track);
}

std::optional<SubtitlePreference>
SubtitlePreference::demoteToIntent(const std::optional<SubtitlePreference> &preference)
{
    if (!preference)
        return std::nullopt;
    const SubtitleTrack *track = preference->trackValue();
    // A null trackValue means off or intent, and neither depends on the current file.
    if (!track)
        return preference;
    const auto intent = SubtitleIntent::fromTrack(*track);
    if (!intent)
        return std::nullopt;
    return SubtitlePreference::intent(*intent);
}

QString SubtitlePreference::toString() const
{
    if (const auto *t = trackValue())
        return QStringLiteral("SubtitlePreference.track(") + t->id + QLatin1Char(')');
    if (const auto *i = intentValue())
        return QStringLiteral("SubtitlePreference.intent(") + i->toString() + QLatin1Char(')');
    return QStringLiteral("SubtitlePreference.off");
}

size_t qHash(const SubtitlePreference &preference, size_t seed)
{
    QtPrivate::QHashCombine combine;
    // The variant index goes in first, so the kind of preference influences the hash; for off it
    // is the only input.
    seed = combine(seed, preference.variant().index());
    if (const auto *t = preference.trackValue())
        return hashTrack(*t, seed);
    if (const auto *i = preference.intentValue())
        return qHash(*i, seed);
    return seed;
}

} // namespace zorvan
