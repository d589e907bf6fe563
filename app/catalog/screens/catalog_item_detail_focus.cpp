/*
 * Works out where a direction key moves the focus on a catalog entry's page. The bands run from
 * the action bar through the spoiler reveal, streaming links, other links, library matches, cast
 * and relations to the related row, and absent ones are skipped. handleKey() asks keyTarget() for
 * a target and go() hands it to the mover. The bands are read anew for each decision; the only
 * layout state kept is the relation grid's width, which sets the column count.
 */
#include "app/catalog/screens/catalog_item_detail_focus.h"

#include "app/catalog/screens/catalog_item_detail_rows.h"
#include "app/keys/key_classification.h"

#include <algorithm>

namespace zorvan {

namespace {

using Band = CatalogItemDetailFocus::Band;
using Target = CatalogItemDetailFocus::Target;

// Two answers that name no element: kNotHandled when a band has no use for the key, kStay when the
// requested stop does not exist.
constexpr Target kNotHandled{Band::none, 0};
constexpr Target kStay{Band::stay, 0};

} // namespace

CatalogItemDetailFocus::CatalogItemDetailFocus(BandsReader bands, Mover mover, QObject *parent)
    : QObject(parent), m_bands(std::move(bands)), m_mover(std::move(mover))
{}

void CatalogItemDetailFocus::setRelationGridWidth(qreal width)
{
    // qFuzzyCompare() is relative, so next to 0 even a tiny difference counts as a change; adding
    // 1 to both sides gives it a usable scale.
    if (qFuzzyCompare(width + 1, m_relationGridWidth + 1))
        return;
    m_relationGridWidth = width;
    Q_EMIT relationGridWidthChanged();
    // Sent with every change of width, even when the number of columns comes out the same.
    Q_EMIT relationColumnsChanged();
}

// relationKey() takes remainders by this number, so it has to be at least 1 whenever there is a
// tile.
int CatalogItemDetailFocus::relationColumnsFor(qreal width, int tiles)
{
    return catalogGridColumns(width, tiles);
}

// ---- focus requests ----

Target CatalogItemDetailFocus::actionBarTarget() const
{
    return bands().hasActions ? Target{Band::actionBar, 0} : kStay;
}

Target CatalogItemDetailFocus::firstDetailActionTarget() const
{
    const Bands now = bands();
    if (now.hasSpoilerReveal)
        return {Band::spoilerReveal, 0};
    // With no links at all, linkTarget() turns index 0 into kStay.
    return linkTarget(0);
}

Target CatalogItemDetailFocus::lastDetailActionTarget() const
{
    const Bands now = bands();
    if (now.linkCount() > 0)
        return {Band::link, now.linkCount() - 1};
    if (now.hasSpoilerReveal)
        return {Band::spoilerReveal, 0};
    return kStay;
}

Target CatalogItemDetailFocus::relatedTarget() const
{
    return bands().hasRelated() ? Target{Band::related, 0} : kStay;
}

Target CatalogItemDetailFocus::linkTarget(int index) const
{
    // One index runs over both link groups, streaming links first: with 3 streaming and 2 other
    // links, 0 to 4 are valid. Anything else gives kStay.
    return index >= 0 && index < bands().linkCount() ? Target{Band::link, index} : kStay;
}

Target CatalogItemDetailFocus::libraryMatchTarget(int index) const
{
    return index >= 0 && index < bands().libraryMatches ? Target{Band::libraryMatch, index} : kStay;
}

Target CatalogItemDetailFocus::relationTarget(int index) const
{
    return index >= 0 && index < bands().relations ? Target{Band::relation, index} : kStay;
}

// ---- band moves ----

Target CatalogItemDetailFocus::focusSectionBelowActions() const
{
    if (bands().hasDetailActions())
        return firstDetailActionTarget();
    return focusSectionBelowDetailActions();
}

// Tries library matches, cast, relations and related in page order, and gives kStay when none of
// them exists.
Target CatalogItemDetailFocus::focusSectionBelowDetailActions() const
{
    const Bands now = bands();
    if (now.hasLibraryMatches())
        return libraryMatchTarget(0);
    if (now.hasCast())
        return {Band::cast, 0};
    if (now.hasSectionsBelowCast())
        return focusSectionBelowCast();
    return kStay;
}

Target CatalogItemDetailFocus::focusSectionAboveLibraryMatches() const
{
    if (bands().hasDetailActions())
        return lastDetailActionTarget();
    return actionBarTarget();
}

Target CatalogItemDetailFocus::focusSectionBelowLibraryMatches() const
{
    const Bands now = bands();
    if (now.hasCast())
        return {Band::cast, 0};
    if (now.hasSectionsBelowCast())
        return focusSectionBelowCast();
    // Unlike the move below the detail actions, this one ends in kNotHandled, so Down on the last
    // match with nothing beneath it is left to others.
    return kNotHandled;
}

Target CatalogItemDetailFocus::focusSectionAboveCast() const
{
    const Bands now = bands();
    // Coming from below, the focus enters at the last match: with 3 matches, index 2.
    if (now.hasLibraryMatches())
        return libraryMatchTarget(now.libraryMatches - 1);
    if (now.hasDetailActions())
        return lastDetailActionTarget();
    return actionBarTarget();
}

Target CatalogItemDetailFocus::focusSectionBelowCast() const
{
    if (bands().hasRelations())
        return relationTarget(0);
    return relatedTarget();
}

Target CatalogItemDetailFocus::focusSectionAboveRelations() const
{
    if (bands().hasCast())
        return {Band::cast, 0};
    // Without a cast, what lies above the relations is what would lie above the cast, so that
    // search is reused.
    return focusSectionAboveCast();
}

Target CatalogItemDetailFocus::focusSectionAboveRelated() const
{
    const Bands now = bands();
    if (now.hasRelations())
        return relationTarget(now.relations - 1);
    return focusSectionAboveRelations();
}

// `start` is the index of the group's first link. With 3 streaming links the other group starts at
// 3, so this leads to link 2, the last streaming one; a group starting at 0 goes to the spoiler
// reveal or the action bar.
Target CatalogItemDetailFocus::focusAboveLinkGroup(int start) const
{
    if (start >= 1)
        return linkTarget(start - 1);
    if (bands().hasSpoilerReveal)
        return {Band::spoilerReveal, 0};
    return actionBarTarget();
}

// `end` is one past the group's last link. With 3 streaming and 2 other links, 3 leads to the
// first other link, while 5 equals the count and leaves the links.
Target CatalogItemDetailFocus::focusBelowLinkGroup(int end) const
{
    if (end < bands().linkCount())
        return linkTarget(end);
    return focusSectionBelowDetailActions();
}

// Chooses as Down on the spoiler reveal does and cannot return the reveal itself.
Target CatalogItemDetailFocus::afterSpoilerReveal() const
{
    if (bands().linkCount() > 0)
        return linkTarget(0);
    return focusSectionBelowDetailActions();
}

// ---- the elements' keys ----

Target CatalogItemDetailFocus::keyTarget(Band band, int index, int key) const
{
    const Bands now = bands();
    switch (band) {
    case Band::actionBar:
        return isDownKey(key) ? focusSectionBelowActions() : kNotHandled;
    case Band::spoilerReveal:
        if (isUpKey(key))
            return now.hasActions ? actionBarTarget() : kNotHandled;
        if (isDownKey(key))
            return now.linkCount() > 0 ? linkTarget(0) : focusSectionBelowDetailActions();
        return kNotHandled;
    case Band::link:
        return linkKey(now, index, key);
    case Band::libraryMatch:
        return libraryMatchKey(now, index, key);
    case Band::cast:
        // Checked first because focusSectionAboveCast() gives kStay when nothing lies above; here
        // that case has to be kNotHandled.
        if (isUpKey(key))
            return now.hasLibraryMatches() || now.hasDetailActions() || now.hasActions ? focusSectionAboveCast()
                                                                                       : kNotHandled;
        if (isDownKey(key))
            return now.hasSectionsBelowCast() ? focusSectionBelowCast() : kNotHandled;
        return kNotHandled;
    case Band::relation:
        return relationKey(now, index, key);
    case Band::related:
        return isUpKey(key) ? focusSectionAboveRelated() : kNotHandled;
    case Band::none:
    case Band::stay:
        break;
    }
    return kNotHandled;
}

Target CatalogItemDetailFocus::linkKey(const Bands &now, int index, int key) const
{
    // The index comes from the caller and may no longer fit the current links.
    if (index < 0 || index >= now.linkCount())
        return kNotHandled;
    // The group the link belongs to: the streaming links, then the others.
    const bool streaming = index < now.streamingLinks;
    // With 3 streaming and 2 other links, index 4 gives start 3 and size 2.
    const int start = streaming ? 0 : now.streamingLinks;
    const int size = streaming ? now.streamingLinks : now.otherLinks;
    if (isUpKey(key))
        return focusAboveLinkGroup(start);
    if (isDownKey(key))
        return focusBelowLinkGroup(start + size);
    // Left and Right stop at the group's edges: Left on the first other link is not handled, and
    // only Up leads to the streaming links.
    if (isLeftKey(key))
        return index > start ? linkTarget(index - 1) : kNotHandled;
    if (isRightKey(key))
        return index + 1 < start + size ? linkTarget(index + 1) : kNotHandled;
    return kNotHandled;
}

Target CatalogItemDetailFocus::libraryMatchKey(const Bands &now, int index, int key) const
{
    if (index < 0 || index >= now.libraryMatches)
        return kNotHandled;
    if (isUpKey(key)) {
        if (index > 0)
            return libraryMatchTarget(index - 1);
        // Only the first match gets here. The matches form a single column, so Left and Right fall
        // through to kNotHandled.
        return now.hasDetailActions() || now.hasActions ? focusSectionAboveLibraryMatches() : kNotHandled;
    }
    if (isDownKey(key)) {
        if (index + 1 < now.libraryMatches)
            return libraryMatchTarget(index + 1);
        return focusSectionBelowLibraryMatches();
    }
    return kNotHandled;
}

// Treats the index as a place in a grid filled row by row. With 7 tiles in 3 columns, Up from 4
// gives 1 and Down from 3 gives 6; Down from 4 would need tile 7, so it goes to the related row
// and not to the last tile.
Target CatalogItemDetailFocus::relationKey(const Bands &now, int index, int key) const
{
    const int tiles = now.relations;
    if (index < 0 || index >= tiles)
        return kNotHandled;
    const int columns = relationColumnsFor(m_relationGridWidth, tiles);
    if (isUpKey(key))
        return index < columns ? focusSectionAboveRelations() : relationTarget(index - columns);
    if (isDownKey(key)) {
        if (index + columns < tiles)
            return relationTarget(index + columns);
        return now.hasRelated() ? relatedTarget() : kNotHandled;
    }
    // No wrapping between rows: with 3 columns, Left on 3 and Right on 5 are not handled, nor is
    // Right on the last tile of a short row.
    if (isLeftKey(key))
        return index % columns == 0 ? kNotHandled : relationTarget(index - 1);
    if (isRightKey(key))
        return (index + 1) % columns != 0 && index + 1 < tiles ? relationTarget(index + 1) : kNotHandled;
    return kNotHandled;
}

KeyResult CatalogItemDetailFocus::handleKey(Band band, int index, const AppKeyEvent &event)
{
    // Presses and repeats move the focus, so a held key keeps going; a release is ignored.
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    return go(keyTarget(band, index, event.logicalKey)) ? KeyResult::handled : KeyResult::ignored;
}

// The return value depends on the target alone, so a moving target gives the same answer when no
// mover was set.
bool CatalogItemDetailFocus::go(const Target &target)
{
    if (target.moves() && m_mover)
        m_mover(target);
    return target.handled();
}

} // namespace zorvan
