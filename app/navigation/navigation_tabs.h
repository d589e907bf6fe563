#pragma once

#include "app/services/settings/settings_enums.h"
#include "app/utils/material_icons.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <span>

namespace zorvan::i18n {
class Translations;
}

namespace zorvan {

// A top-level tab of the main screen. Labels are produced from the table of
// the locale in force at the moment of the call, so the table never changes.
struct NavigationTab
{
    using LabelGetter = QString (*)(const i18n::Translations &texts);

    NavigationTabId id;
    bool requiresOnline;
    IconGlyph icon;
    LabelGetter labelGetter;

    QString label(const i18n::Translations &texts) const { return labelGetter(texts); }

    // The tabs to show, in table order: offline drops every tab that needs a
    // connection, live TV needs `hasLiveTv`, explore needs `showExplore`.
    // Never empty (settings always stays).
    static QList<NavigationTab> getVisibleTabs(bool showExplore, bool hasLiveTv, bool isOffline);
    // The tab the main screen starts on: downloads when offline, else
    // `preferred` when it is visible, else the first visible tab.
    static NavigationTabId resolveDefaultTab(bool showExplore, bool hasLiveTv, bool isOffline,
                                             std::optional<NavigationTabId> preferred);
};

// The seven label functions of the table.
QString homeTabLabel(const i18n::Translations &texts);
QString librariesTabLabel(const i18n::Translations &texts);
QString liveTvTabLabel(const i18n::Translations &texts);
QString exploreTabLabel(const i18n::Translations &texts);
QString searchTabLabel(const i18n::Translations &texts);
QString downloadsTabLabel(const i18n::Translations &texts);
QString settingsTabLabel(const i18n::Translations &texts);

// The tab table in display order: discover, libraries, live TV, explore,
// search, downloads, settings.
std::span<const NavigationTab> navigationTabs();
// The table's entry of `id` (the appearance settings label the choices of
// "startup_section" with it).
const NavigationTab &navigationTab(NavigationTabId id);

// The tabs as QML reads them: one map per tab with "id" (the id's position in
// declaration order), "name" (the id's value name), "icon" (code point) and
// "label".
QVariantList navigationTabsForQml(const QList<NavigationTab> &tabs, const i18n::Translations &texts);

// The width of the floating pill bar: 84 per tab, never wider than `available`.
qreal floatingPillNavBarWidth(int tabCount, qreal available);

// The tab table for QML: `NavigationTabs.visibleTabs(showExplore, hasLiveTv,
// isOffline, Texts.current)`.
class NavigationTabsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(NavigationTabs)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList visibleTabs(bool showExplore, bool hasLiveTv, bool isOffline, QObject *texts) const;
    Q_INVOKABLE int resolveDefaultTab(bool showExplore, bool hasLiveTv, bool isOffline, int preferred) const;
    Q_INVOKABLE qreal pillBarWidth(int tabCount, qreal available) const
    {
        return floatingPillNavBarWidth(tabCount, available);
    }
};

} // namespace zorvan
