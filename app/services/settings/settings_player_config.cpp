/*
 * Splits the custom mpv text into entries and decides whether the player refuses a given name and
 * value. The three name checks behind mpvConfigRefusal first reduce the name to its canonical
 * form, so "--VO" and "options/vo" meet the same rule. Nothing is kept between calls except
 * constant lists, and a refusal is returned as a value, not thrown.
 */
#include "app/services/settings/settings_player_config.h"

#include <QStringList>

#include <algorithm>

namespace zorvan {

MpvConfigEntries parseMpvConfigText(const QString &text)
{
    MpvConfigEntries entries;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The first "=" separates name and value, so "a=b=c" gives "a" and "b=c"; "a=" is kept
        // with an empty value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Covers both -1 (no "=") and 0 (nothing before it). The line is already trimmed, so a
        // larger index guarantees a name that is not blank.
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A repeated name keeps its first place and takes the last value: a=1, b=2, a=3 gives a=3,
        // b=2. Names are compared exactly here, so "Volume" and "volume" stay separate entries.
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == name; });
        if (it != entries.end())
            it->second = value;
        else
            entries.emplace_back(name, value);
    }
    return entries;
}

QString canonicalMpvPropertyName(const QString &raw)
{
    QString name = raw.trimmed().toLower();
    if (name.startsWith(QStringLiteral("--")))
        name.remove(0, 2);
    // Loops until a pass removes nothing, because the paths can be nested in either order:
    // "file-local-options/options/vo" loses its outer path in the first pass and "options/" only
    // in the second.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (const QString &path : {QStringLiteral("options/"), QStringLiteral("file-local-options/")}) {
            if (name.startsWith(path)) {
                name.remove(0, path.size());
                stripped = true;
            }
        }
    }
    // Comes after the paths, so that "options/no-config" also ends up as "config".
    if (name.startsWith(QStringLiteral("no-")))
        name.remove(0, 3);
    static const QStringList suffixes{QStringLiteral("-append"), QStringLiteral("-add"),   QStringLiteral("-set"),
                                      QStringLiteral("-pre"),    QStringLiteral("-clr"),   QStringLiteral("-del"),
                                      QStringLiteral("-remove"), QStringLiteral("-toggle")};
    // At most one suffix comes off. None of them is the ending of another, so their order in the
    // list does not matter.
    for (const QString &suffix : suffixes) {
        if (name.endsWith(suffix)) {
            name.chop(suffix.size());
            break;
        }
    }
    return name;
}

bool isAppOwnedMpvProperty(const QString &name)
{
    const QString canonical = canonicalMpvPropertyName(name);
    return canonical == u"hdr-enabled" || canonical == u"hdr-tone-mapping";
}

bool isUnsafeMpvProperty(const QString &name)
{
    static const QStringList refused{QStringLiteral("include"),
                                     QStringLiteral("config"),
                                     QStringLiteral("config-dir"),
                                     QStringLiteral("input-conf"),
                                     QStringLiteral("input-ipc-server"),
                                     QStringLiteral("input-ipc-client"),
                                     QStringLiteral("scripts"),
                                     QStringLiteral("script"),
                                     QStringLiteral("load-scripts"),
                                     QStringLiteral("script-opts"),
                                     QStringLiteral("ytdl"),
                                     QStringLiteral("log-file"),
                                     QStringLiteral("stream-record"),
                                     QStringLiteral("record-file"),
                                     QStringLiteral("dump-stats"),
                                     QStringLiteral("watch-later-directory")};
    // This is an exact match against the canonical name, so a new entry must be lower-case and
    // carry no prefix or list suffix, or it would never match.
    return refused.contains(canonicalMpvPropertyName(name));
}

bool isEmbeddedOutputMpvProperty(const QString &name)
{
    const QString canonical = canonicalMpvPropertyName(name);
    return canonical == u"vo" || canonical == u"gpu-context" || canonical == u"gpu-api";
}

std::optional<MpvConfigRefusal> mpvConfigRefusal(const QString &name, const QString &value,
                                                 const PlayerFolders &folders)
{
    using Kind = MpvConfigRefusal::Kind;
    if (isAppOwnedMpvProperty(name))
        return MpvConfigRefusal{Kind::appOwned,
                                QStringLiteral("the app owns it, set it in the player HDR settings instead")};
    if (isUnsafeMpvProperty(name))
        return MpvConfigRefusal{
                Kind::unsafe,
                QStringLiteral("it could run programs, load code or configuration, open IPC or write files")};
    if (isEmbeddedOutputMpvProperty(name))
        return MpvConfigRefusal{Kind::embeddedOutput,
                                QStringLiteral("embedded video always renders through the player's own output")};
    // Reached only when no name rule applied, and the only check that looks at the value. It
    // receives the name as written, not the canonical one, and an empty answer means the line is
    // accepted.
    const std::string refusal = propertyRefusal(name.toStdString(), value.toStdString(), folders);
    if (!refusal.empty())
        return MpvConfigRefusal{Kind::refused, QString::fromStdString(refusal)};
    return std::nullopt;
}

} // namespace zorvan
