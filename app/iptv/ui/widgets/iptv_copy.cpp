#include "app/iptv/ui/widgets/iptv_copy.h"

#include <QLocale>

namespace zorvan {

QString IptvCopy::count(qint64 value)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(value);
}

QString IptvCopy::channelCount(qint64 count)
{
    if (count == 1)
        return QStringLiteral("1 channel");
    return IptvCopy::count(count) + QStringLiteral(" channels");
}

QString IptvCopy::refreshProgress(const RefreshProgress &state)
{
    struct Text
    {
        QString operator()(const RefreshConnecting &) const { return QStringLiteral("Connecting…"); }
        QString operator()(const RefreshChannels &s) const
        {
            return QStringLiteral("Loading channels… ") + IptvCopy::count(s.count);
        }
        QString operator()(const RefreshGuide &s) const
        {
            return QStringLiteral("Loading guide… ") + IptvCopy::count(s.count) + QStringLiteral(" programmes");
        }
        QString operator()(const RefreshDone &) const { return QStringLiteral("Up to date"); }
        QString operator()(const RefreshFailed &s) const { return s.message; }
    };
    return std::visit(Text{}, state);
}

QString IptvCopy::loadingPlaylist(const QString &name)
{
    return QStringLiteral("Loading “") + name + QStringLiteral("”");
}

} // namespace zorvan
