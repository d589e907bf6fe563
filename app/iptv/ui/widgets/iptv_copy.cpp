/*
 * Builds the wording IPTV screens share by passing values, with numbers already grouped by count,
 * to the translated texts.
 */
#include "app/iptv/ui/widgets/iptv_copy.h"

#include "app/i18n/translations.h"

#include <QLocale>

namespace zorvan {

QString IptvCopy::count(qint64 value)
{
    QLocale locale;
    // Clears the option on a local copy, so thousands are grouped even if the default locale omits
    // separators, and that default stays as it was.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

QString IptvCopy::channelCount(const i18n::Translations &texts, qint64 count)
{
    return texts.iptv()->channelCount({.n = count, .count = IptvCopy::count(count)});
}

QString IptvCopy::refreshProgress(const i18n::Translations &texts, const RefreshProgress &state)
{
    // One overload for each refresh state and no catch-all, so a state added to the variant fails
    // to compile until it has a text here.
    struct Text
    {
        const i18n::TranslationsIptv &t;
        QString operator()(const RefreshConnecting &) const { return t.connecting(); }
        QString operator()(const RefreshChannels &s) const
        {
            return t.loadingChannels({.count = IptvCopy::count(s.count)});
        }
        QString operator()(const RefreshGuide &s) const { return t.loadingGuide({.count = IptvCopy::count(s.count)}); }
        QString operator()(const RefreshDone &) const { return t.upToDate(); }
        QString operator()(const RefreshFailed &s) const { return s.message; }
    };
    return std::visit(Text{*texts.iptv()}, state);
}

QString IptvCopy::loadingPlaylist(const i18n::Translations &texts, const QString &name)
{
    return texts.iptv()->loadingPlaylist({.name = name});
}

} // namespace zorvan
