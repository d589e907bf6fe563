#pragma once

#include "app/focus/focusable_wrapper.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_event.h"
#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/media_card.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

namespace zorvan {

class MediaDetailHost;
class MediaServerClient;

// The optional sections below the overview of the detail page: cast, trailers
// and extras, related hubs and information rows. It mirrors what the screen
// loaded for them, keeps the extras row's focus and cards, and holds the
// page's focus map between its sections (Up and Down from each section, and
// what the page scrolls to). The page's layout state owns it and answers its
// MediaDetailHost. UI thread only.
class MediaDetailSections : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the detail screen's state")
    Q_PROPERTY(int extraCount READ extraCount NOTIFY extrasChanged)
    Q_PROPERTY(bool extrasLoaded READ extrasLoaded NOTIFY extrasChanged)
    Q_PROPERTY(int relatedHubCount READ relatedHubCount NOTIFY relatedHubsChanged)
    Q_PROPERTY(bool relatedHubsLoaded READ relatedHubsLoaded NOTIFY relatedHubsChanged)
    Q_PROPERTY(int focusedExtraIndex READ focusedExtraIndex NOTIFY focusedExtraIndexChanged)
    // The extras row's list view, set by the row, scrolled to the focused card.
    Q_PROPERTY(QQuickItem *extrasList READ extrasList WRITE setExtrasList NOTIFY extrasListChanged)

public:
    static constexpr double extrasSpacing = 4;

    explicit MediaDetailSections(MediaDetailHost &host, QObject *parent = nullptr);
    ~MediaDetailSections() override;

    // ---- what the screen loaded ----
    // Takes the screen's extras and related hubs with their loaded flags;
    // a new list of hubs gets new row keys.
    void mirror(const std::optional<QList<MediaItem>> &extras, bool extrasLoaded, const QList<MediaHub> &hubs,
                bool hubsLoaded);
    void markAllLoaded();

    const std::optional<QList<MediaItem>> &extras() const { return m_extras; }
    bool extrasLoaded() const { return m_extrasLoaded; }
    int extraCount() const { return m_extras ? int(m_extras->size()) : 0; }
    bool hasExtras() const { return extraCount() > 0; }
    const QList<MediaHub> &relatedHubs() const { return m_relatedHubs; }
    // One key per related hub row, in the same order; a new load makes new keys.
    const QList<int> &relatedHubKeys() const { return m_relatedHubKeys; }
    bool relatedHubsLoaded() const { return m_relatedHubsLoaded; }
    int relatedHubCount() const { return int(m_relatedHubs.size()); }

    // ---- extras row ----
    // Card width: two library grid cells for the window and the density.
    static double extrasCardWidth(const FormFactorContext &context, int density);
    static double extrasImageHeight(double cardWidth) { return (cardWidth - 16) * 0.5625; }
    static double extrasRowHeight(double cardWidth) { return extrasImageHeight(cardWidth) + 52; }
    int focusedExtraIndex() const { return m_focusedExtraIndex; }
    KeyResult handleExtrasKeyEvent(KeyPressGuards &guards, const AppKeyEvent &event);
    // The extras row's and the information rows' focusable wrappers take
    // their keys from here (the window's guards).
    Q_INVOKABLE void attachExtrasKeys(zorvan::FocusableWrapperState *row);
    Q_INVOKABLE void attachInfoRowsKeys(zorvan::FocusableWrapperState *rows);
    // The row lost or gained the focus; losing it cancels a pending long press.
    Q_INVOKABLE void handleExtrasFocusChange(bool hasFocus);
    QQuickItem *extrasList() const { return m_extrasList; }
    void setExtrasList(QQuickItem *list);
    // The item extent used to centre the focused card.
    Q_INVOKABLE void setExtrasItemExtent(double extent) { m_extrasItemExtent = extent; }
    // The cards of the extras row draw over this environment (outlives them).
    void setCardEnvironment(MediaCardEnvironment *environment) { m_cardEnvironment = environment; }
    // The card of extra `index`, made the first time that index is built and
    // kept for later builds; null outside the list or without an environment.
    Q_INVOKABLE zorvan::MediaCardState *extraCard(int index, double width, double height);
    // A long select on the extras row: the focused card's menu, when built.
    void showFocusedExtraMenu();

    // ---- information rows ----
    KeyResult handleInfoRowsKeyEvent(const AppKeyEvent &event);

    // ---- related hubs ----
    static IconGlyph relatedHubIcon(const MediaHub &hub);
    // Up (true) or Down on related hub row `index`; false only without rows.
    bool handleRelatedHubNavigation(int index, bool up);

    // ---- the focus map ----
    void focusAboveActionRow();
    void focusBelowActionRow();
    void focusBelowOverview();
    void focusSectionDirectlyAboveCast();
    void focusSectionAboveCast();
    void focusSectionBelowCast();
    void focusSectionAboveExtras();
    void focusSectionAboveInfoRows();
    void focusInfoRows();

Q_SIGNALS:
    void extrasChanged();
    void relatedHubsChanged();
    void focusedExtraIndexChanged();
    void extrasListChanged();

private:
    bool showsSeasonTabs() const;
    bool hasCast() const;
    bool hasSummary() const;
    void focusFirstRelatedHub();
    void focusLastRelatedHub();
    void setFocusedExtraIndex(int index);

    MediaDetailHost &m_host;
    std::optional<QList<MediaItem>> m_extras;
    bool m_extrasLoaded = false;
    QList<MediaHub> m_relatedHubs;
    QList<int> m_relatedHubKeys;
    int m_nextHubKey = 1;
    bool m_relatedHubsLoaded = false;
    int m_focusedExtraIndex = 0;
    DpadSelectLongPressController m_extrasLongPress;
    QPointer<QQuickItem> m_extrasList;
    MediaCardEnvironment *m_cardEnvironment = nullptr;
    std::map<int, MediaCardState *> m_extraCardKeys;
    double m_extrasItemExtent = 0;
};

} // namespace zorvan
