/*
 * Decides where focus goes and what scrolls into view as the user moves between the detail page's
 * sections, and handles the keys of the extras and information rows. Data arrives through
 * mirror(), which stores it and signals when the lists or loaded flags differ. Key handlers read
 * that copy and call the focus methods, which test sections in page order and ask the host to
 * focus the first one that has content. The host performs the focus moves and scrolls, apart from
 * scrolling the extras list to its focused card.
 */
#include "app/screens/media_detail/detail_sections.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focusable_wrapper.h"
#include "app/keys/key_classification.h"

#include "app/screens/media_detail/detail_page_layout.h"
#include "app/screens/media_detail/media_detail_host.h"
#include "app/utils/grid_size_calculator.h"
#include "app/utils/scroll_utils.h"
#include "app/widgets/cards/media_card.h"
#include <QQuickWindow>

namespace zorvan {

MediaDetailSections::MediaDetailSections(MediaDetailHost &host, QObject *parent) : QObject(parent), m_host(host) {}

MediaDetailSections::~MediaDetailSections() = default;

void MediaDetailSections::mirror(const std::optional<QList<MediaItem>> &extras, bool extrasLoaded,
                                 const QList<MediaHub> &hubs, bool hubsLoaded)
{
    auto keys = [](const std::optional<QList<MediaItem>> &items) {
        QStringList list;
        if (items) {
            for (const MediaItem &item : *items)
                list << item.id();
        }
        return list;
    };
    // Extras are compared by presence and by ids in order, so an unset list differs from an empty
    // one. A change inside an item with the same id is stored but sends no signal.
    const bool extrasSame = extrasLoaded == m_extrasLoaded && extras.has_value() == m_extras.has_value()
            && keys(extras) == keys(m_extras);
    m_extras = extras;
    m_extrasLoaded = extrasLoaded;
    if (!extrasSame)
        Q_EMIT extrasChanged();
    bool hubsSame = hubs.size() == m_relatedHubs.size();
    // Equal sizes are checked first, so indexing both lists is in range. A hub counts as the same
    // when its key and its number of items match.
    for (qsizetype i = 0; hubsSame && i < hubs.size(); ++i)
        hubsSame = hubs[i].hubKey == m_relatedHubs[i].hubKey && hubs[i].items.size() == m_relatedHubs[i].items.size();
    if (!hubsSame) {
        // Every row gets a new number when the hubs differ, and numbers are not reused: keys 1, 2,
        // 3 followed by two new hubs become 4, 5. If only the loaded flag changes, the keys stay.
        m_relatedHubKeys.clear();
        for (qsizetype i = 0; i < hubs.size(); ++i)
            m_relatedHubKeys << m_nextHubKey++;
    }
    const bool loadedSame = hubsLoaded == m_relatedHubsLoaded;
    m_relatedHubs = hubs;
    m_relatedHubsLoaded = hubsLoaded;
    if (!hubsSame || !loadedSame)
        Q_EMIT relatedHubsChanged();
}

void MediaDetailSections::markAllLoaded()
{
    // Both flags are set before either signal, so a handler of the first already sees both as
    // loaded. The lists are left as they are.
    m_extrasLoaded = true;
    m_relatedHubsLoaded = true;
    Q_EMIT extrasChanged();
    Q_EMIT relatedHubsChanged();
}

// ---- extras row ----

double MediaDetailSections::extrasCardWidth(const FormFactorContext &context, int density)
{
    return 2 * GridSizeCalculator::getCellWidth(context, density, context.windowSize.width());
}

void MediaDetailSections::setExtrasList(QQuickItem *list)
{
    if (m_extrasList == list)
        return;
    m_extrasList = list;
    Q_EMIT extrasListChanged();
}

// The index is not range-checked here; the key handler passes one inside the list. Scrolling waits
// until the row has set both its list view and a positive item extent. An unchanged index neither
// signals nor scrolls.
void MediaDetailSections::setFocusedExtraIndex(int index)
{
    if (m_focusedExtraIndex == index)
        return;
    m_focusedExtraIndex = index;
    Q_EMIT focusedExtraIndexChanged();
    if (m_extrasList && m_extrasItemExtent > 0)
        scrollListToIndex(m_extrasList, index, m_extrasItemExtent, 0);
}

KeyResult MediaDetailSections::handleExtrasKeyEvent(KeyPressGuards &guards, const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    // Back is let through before the guards and the long press see it, so the page can handle it.
    if (isBackKey(key))
        return KeyResult::ignored;
    // A select press that began elsewhere may end on this row. The guard swallows those events,
    // and the key-up also clears any long press still pending here.
    if (guards.selectKeyUp.consumeIfSuppressed(event)) {
        if (event.isUp() && isSelectKey(key))
            m_extrasLongPress.reset();
        return KeyResult::handled;
    }
    // With no extras left, a pending press has no card to act on, so it is dropped and the key
    // passes on.
    if (!hasExtras()) {
        m_extrasLongPress.reset();
        return KeyResult::ignored;
    }
    // All select events, key-up included, go to the long-press controller, so this must stay ahead
    // of the general key-up test below. A long press opens the context menu and a plain select
    // plays the extra.
    if (isSelectKey(key)) {
        QPointer<MediaDetailSections> self(this);
        // The row may be destroyed while a long press is pending; the guarded pointer then stops
        // it from firing.
        auto canFire = [self] { return bool(self); };
        auto onLongPress = [self] {
            if (self)
                self->m_host.openExtraContextMenu(self->m_focusedExtraIndex);
        };
        auto onSelect = [this] {
            // The list can shrink while the focused index stays, so the index is checked before
            // use.
            if (m_extras && m_focusedExtraIndex >= 0 && m_focusedExtraIndex < m_extras->size())
                m_host.playExtra(m_extras->at(m_focusedExtraIndex));
        };
        return m_extrasLongPress.handleKeyEvent(guards, event, canFire, onLongPress, onSelect);
    }
    if (event.isUp())
        return KeyResult::ignored;
    const int last = extraCount() - 1;
    if (isLeftKey(key)) {
        // After the list has shrunk, the index may lie past its end. With index 7 and three
        // extras, last is 2, min(7, 3) - 1 gives 2, and Left lands on the last card.
        if (m_focusedExtraIndex > 0)
            setFocusedExtraIndex(std::min(m_focusedExtraIndex, last + 1) - 1);
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        if (m_focusedExtraIndex < last)
            setFocusedExtraIndex(m_focusedExtraIndex + 1);
        // Right is handled at the last card too, so focus does not leave the row sideways; Left
        // does the same at the first.
        return KeyResult::handled;
    }
    if (isUpKey(key)) {
        focusSectionAboveExtras();
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        // Related hubs come directly below, then the information rows. With neither, Down is still
        // handled and focus stays.
        if (!m_relatedHubs.isEmpty())
            m_host.focusRelatedHubFromMemory(0);
        else if (detail_page::hasInfoRows(m_host.detailItem()))
            focusInfoRows();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

MediaCardState *MediaDetailSections::extraCard(int index, double width, double height)
{
    if (!m_cardEnvironment || !m_extras || index < 0 || index >= m_extras->size())
        return nullptr;
    const MediaItem extra = m_extras->at(index);
    MediaCardConfig config{.item = extra, .width = width, .height = height};
    QPointer<MediaDetailSections> self(this);
    // The tap holds its own copy of the extra, so it plays the item this card was configured with
    // even if the list is replaced meanwhile.
    config.onTap = [self, extra] {
        if (self)
            self->m_host.playExtra(extra);
    };
    // Cards are kept by index, not by item. After a new list arrives, the card at index 0 is given
    // the new first item and size instead of being made again.
    const auto found = m_extraCardKeys.find(index);
    if (found != m_extraCardKeys.end()) {
        found->second->setConfig(std::move(config));
        return found->second;
    }
    auto *card = new MediaCardState(*m_cardEnvironment, std::move(config), this);
    m_extraCardKeys.emplace(index, card);
    return card;
}

void MediaDetailSections::showFocusedExtraMenu()
{
    // Looks up the card by the focused index; if that card has not been built, nothing happens.
    const auto found = m_extraCardKeys.find(m_focusedExtraIndex);
    if (found != m_extraCardKeys.end())
        found->second->showContextMenu();
}

void MediaDetailSections::attachExtrasKeys(FocusableWrapperState *row)
{
    if (!row)
        return;
    QPointer<MediaDetailSections> self(this);
    QPointer<FocusableWrapperState> item(row);
    // The window is looked up on each key, not when the handler is attached, because the row may
    // not be in a window yet. Without a window or focus manager the key is ignored.
    row->setKeyEventHandler([self, item](const AppKeyEvent &event) {
        FocusManager *manager = item && item->window() ? FocusManager::of(*item->window()) : nullptr;
        if (!self || !manager)
            return KeyResult::ignored;
        return self->handleExtrasKeyEvent(manager->guards(), event);
    });
}

void MediaDetailSections::attachInfoRowsKeys(FocusableWrapperState *rows)
{
    if (!rows)
        return;
    QPointer<MediaDetailSections> self(this);
    // These rows have no long press, so their handler needs no key guards from the window.
    rows->setKeyEventHandler([self](const AppKeyEvent &event) {
        return self ? self->handleInfoRowsKeyEvent(event) : KeyResult::ignored;
    });
}

void MediaDetailSections::handleExtrasFocusChange(bool hasFocus)
{
    // Otherwise a press started on the row could open its menu after focus has moved elsewhere.
    if (!hasFocus)
        m_extrasLongPress.reset();
}

// ---- information rows ----

KeyResult MediaDetailSections::handleInfoRowsKeyEvent(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isBackKey(key) || event.isUp())
        return KeyResult::ignored;
    if (isUpKey(key)) {
        focusSectionAboveInfoRows();
        return KeyResult::handled;
    }
    // Nothing lies below or beside these rows, so these keys are swallowed and focus stays put.
    if (isDownKey(key) || isLeftKey(key) || isRightKey(key) || isSelectKey(key))
        return KeyResult::handled;
    return KeyResult::ignored;
}

// ---- related hubs ----

IconGlyph MediaDetailSections::relatedHubIcon(const MediaHub &hub)
{
    const QString title = hub.title.toLower();
    // The first match wins, so the order matters: "More from this director" gets the "more from"
    // icon, not the director one. The words are English, and a title with none of them gets the
    // last icon.
    auto has = [&](const char *word) { return title.contains(QLatin1String(word)); };
    if (has("collection"))
        return IconGlyph{0xE04A};
    if (has("similar"))
        return IconGlyph{0xE65F};
    if (has("more from") || has("more with"))
        return IconGlyph{0xF0D3};
    if (has("genre") || has("director"))
        return icons::movie;
    return IconGlyph{0xE9D2};
}

bool MediaDetailSections::handleRelatedHubNavigation(int index, bool up)
{
    if (m_relatedHubs.isEmpty())
        return false;
    if (up) {
        // Up goes to the previous hub row. From the first row it goes to the extras, or past them
        // to the cast and what lies above.
        if (index > 0)
            m_host.focusRelatedHubFromMemory(index - 1);
        else if (hasExtras()) {
            m_host.focusExtrasRow();
            m_host.scrollSectionIntoView(MediaDetailHost::Section::extras);
        } else
            focusSectionAboveExtras();
        return true;
    }
    // On the last row Down goes to the information rows if there are any; otherwise focus stays,
    // and the key still counts as handled.
    if (index < relatedHubCount() - 1)
        m_host.focusRelatedHubFromMemory(index + 1);
    else if (detail_page::hasInfoRows(m_host.detailItem()))
        focusInfoRows();
    return true;
}

// ---- the focus map ----

bool MediaDetailSections::showsSeasonTabs() const
{
    // Loaded seasons are not enough: the host must also report at least one tab, or there would be
    // nothing to focus.
    return !m_host.showEpisodesDirectly() && !m_host.seasons().isEmpty() && m_host.seasonTabCount() > 0;
}

bool MediaDetailSections::hasCast() const
{
    const auto roles = m_host.detailItem().roles();
    return roles && !roles->isEmpty();
}

bool MediaDetailSections::hasSummary() const
{
    const auto summary = m_host.detailItem().summary();
    return summary && !summary->isEmpty();
}

void MediaDetailSections::focusFirstRelatedHub()
{
    m_host.focusRelatedHubFromMemory(0);
}

void MediaDetailSections::focusLastRelatedHub()
{
    // Needs at least one hub, since an empty list would ask for index -1. The caller here checks
    // for that first.
    m_host.focusRelatedHubFromMemory(relatedHubCount() - 1);
}

void MediaDetailSections::focusAboveActionRow()
{
    // Up from the action row does nothing on TV and only scrolls on mobile. On the desktop it
    // reaches the rating chip, which is skipped while offline.
    if (m_host.isTv())
        return;
    if (m_host.isMobile()) {
        m_host.scrollToTop();
        return;
    }
    if (!m_host.isOffline())
        m_host.focusRatingChip();
}

void MediaDetailSections::focusBelowActionRow()
{
    // TV leaves for its rail and never reaches the overview step below.
    if (m_host.isTv()) {
        m_host.focusTvRail();
        return;
    }
    if (hasSummary()) {
        m_host.focusOverview();
        m_host.scrollSectionIntoView(MediaDetailHost::Section::overview);
        return;
    }
    focusBelowOverview();
}

void MediaDetailSections::focusBelowOverview()
{
    using Section = MediaDetailHost::Section;
    // One section is chosen, the first with content in page order: season tabs, episodes, cast,
    // extras, hubs, information rows. Season tabs win over the episodes under them.
    if (showsSeasonTabs()) {
        m_host.focusSelectedSeasonTab();
        m_host.scrollSectionIntoView(Section::episodes);
    } else if (!m_host.episodes().isEmpty()) {
        m_host.focusFirstEpisode();
        m_host.scrollSectionIntoView(Section::episodes);
    } else if (hasCast()) {
        // The page scrolls only if the strip took the focus. If it did not, the later sections are
        // not tried, so the cast is not jumped over.
        if (m_host.focusCastStrip())
            m_host.scrollSectionIntoView(Section::cast);
    } else if (hasExtras()) {
        m_host.focusExtrasRow();
        m_host.scrollSectionIntoView(Section::extras);
    } else if (!m_relatedHubs.isEmpty()) {
        focusFirstRelatedHub();
    } else if (detail_page::hasInfoRows(m_host.detailItem())) {
        focusInfoRows();
    }
}

void MediaDetailSections::focusSectionDirectlyAboveCast()
{
    const QList<MediaItem> episodes = m_host.episodes();
    // Coming up from the cast, focus lands on the nearest episode, the last one, without loading
    // another page. A single episode is both first and last, and with none the search goes on
    // above.
    if (episodes.size() >= 2) {
        m_host.focusLastEpisodeWithoutPaging();
        return;
    }
    if (episodes.size() == 1) {
        m_host.focusFirstEpisode();
        return;
    }
    focusSectionAboveCast();
}

void MediaDetailSections::focusSectionAboveCast()
{
    using Section = MediaDetailHost::Section;
    if (showsSeasonTabs()) {
        m_host.focusSelectedSeasonTab();
        m_host.scrollSectionIntoView(Section::episodes);
    } else if (!m_host.isTv() && hasSummary()) {
        m_host.focusOverview();
        m_host.scrollSectionIntoView(Section::overview);
    } else {
        m_host.scrollToTop();
        m_host.focusPlayButton();
    }
}

void MediaDetailSections::focusSectionBelowCast()
{
    // The same order as the end of focusBelowOverview(); a section added to one belongs in the
    // other as well.
    if (hasExtras()) {
        m_host.focusExtrasRow();
        m_host.scrollSectionIntoView(MediaDetailHost::Section::extras);
    } else if (!m_relatedHubs.isEmpty()) {
        focusFirstRelatedHub();
    } else if (detail_page::hasInfoRows(m_host.detailItem())) {
        focusInfoRows();
    }
}

void MediaDetailSections::focusSectionAboveExtras()
{
    if (hasCast() && m_host.focusCastStrip()) {
        m_host.scrollSectionIntoView(MediaDetailHost::Section::cast);
        return;
    }
    // Focus stays where it is instead of skipping a cast section that does exist.
    if (hasCast())
        return; // the strip has not been built yet
    focusSectionAboveCast();
}

void MediaDetailSections::focusSectionAboveInfoRows()
{
    // Tries the sections from the bottom up, so Up reaches the nearest one: the last hub row, then
    // the extras, then the cast or above.
    if (!m_relatedHubs.isEmpty()) {
        focusLastRelatedHub();
    } else if (hasExtras()) {
        m_host.focusExtrasRow();
        m_host.scrollSectionIntoView(MediaDetailHost::Section::extras);
    } else {
        focusSectionAboveExtras();
    }
}

void MediaDetailSections::focusInfoRows()
{
    // Does not check that there are rows; the callers here test hasInfoRows() first.
    m_host.focusInfoRows();
    m_host.scrollSectionIntoView(MediaDetailHost::Section::infoRows);
}

} // namespace zorvan
