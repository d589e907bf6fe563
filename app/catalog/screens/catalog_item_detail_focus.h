#pragma once

#include "app/keys/key_event.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

// Where the D-pad focus of a catalog entry's detail page goes. The page is a
// column of bands, top to bottom: the action bar, the detail actions (the
// spoiler tags button, then the "Watch on" links, then the other links), the
// library rows, the cast strip, the relation grid and the related row; a band
// is there only while it has something to show. Each element's keys name the
// next band up or down, skipping absent ones, and Left and Right move within
// a band. The answers read the bands when the key is pressed, so bands that
// came or went since the page was drawn are accounted for. UI thread only.
class CatalogItemDetailFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the catalog item detail state")
    // The width the relation grid has; its column count follows it.
    Q_PROPERTY(
            qreal relationGridWidth READ relationGridWidth WRITE setRelationGridWidth NOTIFY relationGridWidthChanged)
    Q_PROPERTY(int relationColumns READ relationColumns NOTIFY relationColumnsChanged)

public:
    enum class Band { none, stay, actionBar, spoilerReveal, link, libraryMatch, cast, relation, related };
    Q_ENUM(Band)

    // What a key or a band move asks for: a band and, for the bands of
    // several elements, the element's index. `none`: the key is not handled
    // here and goes on to the outer handlers; `stay`: handled, the focus stays.
    struct Target
    {
        Band band = Band::none;
        int index = 0;

        bool handled() const { return band != Band::none; }
        bool moves() const { return band != Band::none && band != Band::stay; }
        friend bool operator==(const Target &, const Target &) = default;
    };

    // The page's bands as they are now.
    struct Bands
    {
        bool hasActions = false;
        bool hasSpoilerReveal = false;
        int streamingLinks = 0;
        int otherLinks = 0;
        int libraryMatches = 0;
        int castMembers = 0;
        int relations = 0;
        int recommendations = 0;

        int linkCount() const { return streamingLinks + otherLinks; }
        bool hasDetailActions() const { return hasSpoilerReveal || linkCount() > 0; }
        bool hasLibraryMatches() const { return libraryMatches > 0; }
        bool hasCast() const { return castMembers > 0; }
        bool hasRelations() const { return relations > 0; }
        bool hasRelated() const { return recommendations > 0; }
        bool hasSectionsBelowCast() const { return hasRelations() || hasRelated(); }
    };

    using BandsReader = std::function<Bands()>;
    // Moves the focus to a target that `moves()`.
    using Mover = std::function<void(const Target &)>;

    CatalogItemDetailFocus(BandsReader bands, Mover mover, QObject *parent = nullptr);

    Bands bands() const { return m_bands(); }
    qreal relationGridWidth() const { return m_relationGridWidth; }
    void setRelationGridWidth(qreal width);
    // 3 columns from a width of 1100, 2 from 700, else 1; never more than the tiles.
    static int relationColumnsFor(qreal width, int tiles);
    int relationColumns() const { return relationColumnsFor(m_relationGridWidth, bands().relations); }
    Q_INVOKABLE int columnsFor(qreal width, int tiles) const { return relationColumnsFor(width, tiles); }

    // ---- focus requests ----
    Target actionBarTarget() const;
    Target firstDetailActionTarget() const;
    Target lastDetailActionTarget() const;
    Target relatedTarget() const;

    // ---- band moves ----
    Target focusSectionBelowActions() const;
    Target focusSectionBelowDetailActions() const;
    Target focusSectionAboveLibraryMatches() const;
    // None when there is nothing below the rows.
    Target focusSectionBelowLibraryMatches() const;
    Target focusSectionAboveCast() const;
    Target focusSectionBelowCast() const;
    Target focusSectionAboveRelations() const;
    Target focusSectionAboveRelated() const;
    // Up out of the link group that starts at link `start`.
    Target focusAboveLinkGroup(int start) const;
    // Down out of the link group that ends before link `end`.
    Target focusBelowLinkGroup(int end) const;
    // Where the focus goes once the spoiler tags button is gone.
    Target afterSpoilerReveal() const;

    // ---- the elements' keys ----
    // The target of `key` pressed on the element of `band` at `index` (the
    // link, library row or relation tile); none for a key the element leaves
    // to the outer handlers. The bar, the cast strip and the related row move
    // along themselves: only their vertical keys are answered here.
    Target keyTarget(Band band, int index, int key) const;
    // Answers a key event of an element and moves the focus when it asks
    // for a move: key-down and key-repeat only, other events are ignored.
    KeyResult handleKey(Band band, int index, const AppKeyEvent &event);
    // Moves the focus to `target` when it moves; whether it was handled.
    bool go(const Target &target);

    // Down from the action bar (its handler is always given).
    Q_INVOKABLE void actionBarDown() { go(focusSectionBelowActions()); }

Q_SIGNALS:
    void relationGridWidthChanged();
    // With each new width.
    void relationColumnsChanged();

private:
    Target linkTarget(int index) const;
    Target libraryMatchTarget(int index) const;
    Target relationTarget(int index) const;
    Target linkKey(const Bands &bands, int index, int key) const;
    Target libraryMatchKey(const Bands &bands, int index, int key) const;
    Target relationKey(const Bands &bands, int index, int key) const;

    BandsReader m_bands;
    Mover m_mover;
    qreal m_relationGridWidth = 0;
};

} // namespace zorvan
