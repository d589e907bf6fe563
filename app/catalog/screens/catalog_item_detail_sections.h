#pragma once

#include "app/focus/focus_memory.h"
#include "app/media/items/media_hub.h"
#include "app/models/catalog/catalog_item.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/media_parts/cast_member_strip.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

namespace i18n {
class Translations;
}

class CatalogItemDetailScreenState;

// "Characters" for entries of MyAnimeList and AniList, else "Cast".
QString catalogCastHeading(CatalogSourceId source, const i18n::Translations &texts);
// The strip's people: photo URL, name and character or role.
QList<CastMember> catalogCastMembers(const QList<CatalogCastMember> &cast);
// The related row of `item`: "catalog-related:<source>:<identity key>",
// identifier "explore.related", "More Like This", every recommendation as a
// catalog card, in order, with nothing more to load.
MediaHub catalogRelatedHub(const CatalogItem &item, const QList<CatalogItem> &recommendations,
                           const i18n::Translations &texts);

// The lower sections of a catalog entry's detail page, below the library
// rows: the cast strip, the relation grid and the related row. It hands the
// strip and the row their content and their vertical keys (named by the
// page's focus model when they are drawn again), and gives them the focus
// when a band move lands on them. The relations' tiles are the state's
// relation model. Owned by the detail state. UI thread only.
class CatalogItemDetailSections : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the catalog item detail state")
    Q_PROPERTY(bool hasCast READ hasCast NOTIFY sectionsChanged)
    Q_PROPERTY(QString castHeading READ castHeading NOTIFY sectionsChanged)
    Q_PROPERTY(bool hasRelations READ hasRelations NOTIFY sectionsChanged)
    Q_PROPERTY(bool hasRelated READ hasRelated NOTIFY sectionsChanged)

public:
    explicit CatalogItemDetailSections(CatalogItemDetailScreenState &state);

    bool hasCast() const;
    QString castHeading() const;
    bool hasRelations() const;
    bool hasRelated() const;
    QList<CastMember> castMembers() const;
    // The related row's hub; empty without recommendations.
    MediaHub relatedHub() const;

    // The page drew the cast strip or the related row (again).
    Q_INVOKABLE void attachCastStrip(zorvan::CastMemberStripState *strip);
    Q_INVOKABLE void attachRelatedSection(zorvan::HubSectionState *section);
    // A tile of the relation grid: a new detail page for the related entry.
    Q_INVOKABLE void openRelation(int index);

    CastMemberStripState *castStrip() const { return m_castStrip; }
    HubSectionState *relatedSection() const { return m_relatedSection; }
    HubFocusMemory &relatedFocusMemory() { return m_relatedFocusMemory; }

Q_SIGNALS:
    void sectionsChanged();

private:
    void configureCastStrip();
    void configureRelatedSection();
    void focusCastStrip();
    void focusRelatedSection();

    CatalogItemDetailScreenState &m_state;
    QPointer<CastMemberStripState> m_castStrip;
    QPointer<HubSectionState> m_relatedSection;
    HubFocusMemory m_relatedFocusMemory;
};

} // namespace zorvan
