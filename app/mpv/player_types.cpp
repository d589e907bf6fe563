/*
 * Turns libmpv's log words and lines into levels and HTTP status codes, and player values into
 * text for debugging. Classifying a line first parses its level word and then looks at module and
 * text, while printing a log entry goes back from level to word. The functions keep no state
 * beyond constants built on first use.
 */
#include "app/mpv/player_types.h"

#include <QRegularExpression>

namespace zorvan {

PlayerLogLevel parsePlayerLogLevel(const QString &word)
{
    if (word == u"fatal")
        return PlayerLogLevel::fatal;
    if (word == u"error")
        return PlayerLogLevel::error;
    if (word == u"warn")
        return PlayerLogLevel::warn;
    if (word == u"v" || word == u"verbose")
        return PlayerLogLevel::verbose;
    if (word == u"debug")
        return PlayerLogLevel::debug;
    if (word == u"trace")
        return PlayerLogLevel::trace;
    return PlayerLogLevel::info;
}

PlayerLogLevel playerLogLevelOf(const QString &word, const QString &prefix, const QString &text)
{
    const PlayerLogLevel level = parsePlayerLogLevel(word);
    // Only errors and warnings can be lowered; a fatal line keeps its level even from a hardware
    // module.
    if (level != PlayerLogLevel::error && level != PlayerLogLevel::warn)
        return level;
    // The hardware decoding back-ends, by the last part of the module name.
    static const QStringList kHardwareModules{QStringLiteral("vaapi"),     QStringLiteral("vdpau"),
                                              QStringLiteral("cuda"),      QStringLiteral("nvdec"),
                                              QStringLiteral("vaapi-egl"), QStringLiteral("vaapi-vk"),
                                              QStringLiteral("drmprime"),  QStringLiteral("vulkan")};
    // A prefix such as "vo/gpu/vaapi-egl" gives "vaapi-egl"; one without a slash is used whole.
    const QString module = prefix.section(QLatin1Char('/'), -1);
    // Generic modules need matching text too, so that real decoding errors keep their level: "vd"
    // with "Could not create device" is lowered, "vd" with other text is not unless it mentions
    // hwdec.
    const bool probe = kHardwareModules.contains(module)
            || (prefix == u"ffmpeg" && text.startsWith(u"AVHWDeviceContext"))
            || (prefix.startsWith(u"ffmpeg/video") && text.contains(u"hwaccel", Qt::CaseInsensitive))
            || (prefix == u"vd"
                && (text.contains(u"hwdec", Qt::CaseInsensitive) || text.contains(u"Could not create device")));
    return probe ? PlayerLogLevel::debug : level;
}

QString playerLogLevelName(PlayerLogLevel level)
{
    // Indexed by the enum's value, so the order must match PlayerLogLevel; a level inserted there
    // needs its name at the same place here.
    static const char *const kNames[] = {"fatal", "error", "warn", "info", "verbose", "debug", "trace"};
    return QString::fromLatin1(kNames[int(level)]);
}

QString Tracks::debugText() const
{
    return QStringLiteral("Tracks(audio: %1, subtitle: %2)").arg(audio.size()).arg(subtitle.size());
}

QString PlayerLog::debugText() const
{
    // The arg call with several strings fills all places in one pass, so a "%1" inside the log
    // text stays as it is.
    return QStringLiteral("[%1] %2: %3").arg(prefix, playerLogLevelName(level), text);
}

QString PlayerState::debugText() const
{
    return QStringLiteral("PlayerState(playing: %1, position: %2, duration: %3, seekable: %4)")
            .arg(playing ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(position.count())
            .arg(duration.count())
            .arg(seekable ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<int> PlayerError::httpStatusFromLog(const QString &text)
{
    // The closing word boundary demands exactly three digits: "HTTP error 404" gives 404, "HTTP
    // error 4040" gives nothing. Matching is case-sensitive.
    static const QRegularExpression kStatus(QStringLiteral("\\b(?:HTTP error |Response code: )(\\d{3})\\b"));
    const QRegularExpressionMatch match = kStatus.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace zorvan
