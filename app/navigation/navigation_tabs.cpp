/*
 * Keeps one fixed table of main-screen tabs and derives everything else from it. A visibility
 * filter copies the matching rows in table order, and the choice of start tab runs on that
 * filtered list, so it can't land on a hidden tab. Rows hold a label function instead of text, so
 * a label is looked up in whichever translations the caller passes. The QML singleton at the end
 * wraps these functions, turning tabs into maps and ids into plain ints.
 */
#include "app/navigation/navigation_tabs.h"

#include "app/i18n/translations.h"
#include "app/utils/enum_names.h"

#include <QVariantMap>

#include <algorithm>
#include <array>

namespace zorvan {

namespace {

constexpr IconGlyph homeIcon{0xE9B2};
constexpr IconGlyph librariesIcon{0xE04A};
constexpr IconGlyph liveTvIcon{0xE63A};
constexpr IconGlyph exploreIcon{0xE87A};
constexpr IconGlyph searchIcon{0xEF7A};
constexpr IconGlyph downloadsIcon{0xF090};
constexpr IconGlyph settingsIcon{0xE8B8};

// Row order matters twice: it is the display order, and the first row that survives filtering is
// the fallback start tab. The bool is requiresOnline, so offline only downloads and settings
// remain.
const std::array<NavigationTab, 7> kTabs{{
        {NavigationTabId::discover, true, homeIcon, &homeTabLabel},
        {NavigationTabId::libraries, true, librariesIcon, &librariesTabLabel},
        {NavigationTabId::liveTv, true, liveTvIcon, &liveTvTabLabel},
        {NavigationTabId::explore, true, exploreIcon, &exploreTabLabel},
        {NavigationTabId::search, true, searchIcon, &searchTabLabel},
        {NavigationTabId::downloads, false, downloadsIcon, &downloadsTabLabel},
        {NavigationTabId::settings, false, settingsIcon, &settingsTabLabel},
}};

} // namespace

QString homeTabLabel(const i18n::Translations &texts)
{
    return texts.common()->home();
}

QString librariesTabLabel(const i18n::Translations &texts)
{
    return texts.navigation()->libraries();
}

QString liveTvTabLabel(const i18n::Translations &texts)
{
    return texts.navigation()->liveTv();
}

QString exploreTabLabel(const i18n::Translations &texts)
{
    return texts.navigation()->explore();
}

QString searchTabLabel(const i18n::Translations &texts)
{
    return texts.common()->search();
}

QString downloadsTabLabel(const i18n::Translations &texts)
{
    return texts.navigation()->downloads();
}

QString settingsTabLabel(const i18n::Translations &texts)
{
    return texts.common()->settings();
}

std::span<const NavigationTab> navigationTabs()
{
    return kTabs;
}

const NavigationTab &navigationTab(NavigationTabId id)
{
    // The search result is dereferenced directly, so every id passed in must have a row in kTabs.
    // The reference points into the static table and stays valid.
    return *std::find_if(kTabs.begin(), kTabs.end(), [id](const NavigationTab &tab) { return tab.id == id; });
}

QList<NavigationTab> NavigationTab::getVisibleTabs(bool showExplore, bool hasLiveTv, bool isOffline)
{
    QList<NavigationTab> visible;
    for (const NavigationTab &tab : kTabs) {
        if (isOffline && tab.requiresOnline)
            continue;
        if (tab.id == NavigationTabId::liveTv && !hasLiveTv)
            continue;
        if (tab.id == NavigationTabId::explore && !showExplore)
            continue;
        // Downloads would go on an Apple TV; this platform is never one.
        visible.append(tab);
    }
    return visible;
}

NavigationTabId NavigationTab::resolveDefaultTab(bool showExplore, bool hasLiveTv, bool isOffline,
                                                 std::optional<NavigationTabId> preferred)
{
    const QList<NavigationTab> visible = getVisibleTabs(showExplore, hasLiveTv, isOffline);
    const auto has = [&visible](NavigationTabId id) {
        return std::any_of(visible.begin(), visible.end(), [id](const NavigationTab &tab) { return tab.id == id; });
    };
    // Checked before the preference, so offline with settings preferred still starts on downloads.
    if (isOffline && has(NavigationTabId::downloads))
        return NavigationTabId::downloads;
    // A preferred tab may be filtered out: liveTv preferred without live TV falls through to
    // discover when online.
    if (preferred && has(*preferred))
        return *preferred;
    // front() needs a non-empty list; the settings row passes all three filters, which guarantees
    // one.
    return visible.front().id;
}

QVariantList navigationTabsForQml(const QList<NavigationTab> &tabs, const i18n::Translations &texts)
{
    QVariantList list;
    for (const NavigationTab &tab : tabs) {
        // "id" is the same int that NavigationTabsQml::resolveDefaultTab returns, so QML can match
        // the two.
        list.append(QVariantMap{{QStringLiteral("id"), int(tab.id)},
                                {QStringLiteral("name"), enumName(tab.id)},
                                {QStringLiteral("icon"), quint32(tab.icon.codePoint)},
                                {QStringLiteral("label"), tab.label(texts)},
                                // The one tab a long press works on.
                                {QStringLiteral("isLibraries"), tab.id == NavigationTabId::libraries}});
    }
    return list;
}

qreal floatingPillNavBarWidth(int tabCount, qreal available)
{
    // Five tabs in 600 give 420; seven in 500 want 588 and are cut to 500. A negative `available`
    // yields 0.
    return std::max<qreal>(0, std::min<qreal>(tabCount * 84.0, available));
}

QVariantList NavigationTabsQml::visibleTabs(bool showExplore, bool hasLiveTv, bool isOffline, QObject *texts) const
{
    // A null object or one of another type gives an empty list.
    const auto *table = qobject_cast<const i18n::Translations *>(texts);
    if (!table)
        return {};
    return navigationTabsForQml(NavigationTab::getVisibleTabs(showExplore, hasLiveTv, isOffline), *table);
}

int NavigationTabsQml::resolveDefaultTab(bool showExplore, bool hasLiveTv, bool isOffline, int preferred) const
{
    // QML passes a plain int, so it is range-checked before the cast; -1, for example, means no
    // preference.
    const bool known = preferred >= 0 && preferred < int(enumValues<NavigationTabId>().size());
    return int(NavigationTab::resolveDefaultTab(showExplore, hasLiveTv, isOffline,
                                                known ? std::optional(NavigationTabId(preferred)) : std::nullopt));
}

} // namespace zorvan
