#include "app/services/settings/settings_player_config.h"

#include <algorithm>

namespace zorvan {

MpvConfigEntries parseMpvConfigText(const QString &text)
{
    MpvConfigEntries entries;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        auto it = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.first == name; });
        if (it != entries.end())
            it->second = value;
        else
            entries.emplace_back(name, value);
    }
    return entries;
}

} // namespace zorvan
