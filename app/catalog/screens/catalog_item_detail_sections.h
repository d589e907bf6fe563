#pragma once

#include "app/catalog/core/catalog_item.h"
#include "app/focus/focus_memory.h"
#include "app/media/items/media_hub.h"
#include "app/utils/notify_sections.h"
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
    Q_PROPERTY(bool hasCast READ hasCast NOTIFY castChanged)
    Q_PROPERTY(QString castHeading READ castHeading NOTIFY castChanged)
    Q_PROPERTY(bool hasRelations READ hasRelations NOTIFY relationsChanged)
    Q_PROPERTY(bool hasRelated READ hasRelated NOTIFY relatedRowChanged)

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
    // Each change of the page's data tells these when their values differ.
    void castChanged();
    void relationsChanged();
    void relatedRowChanged();

private:
    void configureCastStrip();
    void configureRelatedSection();
    void focusCastStrip();
    void focusRelatedSection();

    CatalogItemDetailScreenState &m_state;
    QPointer<CastMemberStripState> m_castStrip;
    QPointer<HubSectionState> m_relatedSection;
    QVariantList castSection() const { return {hasCast(), castHeading()}; }
    QVariantList relationsSection() const { return {hasRelations()}; }
    QVariantList relatedRowSection() const { return {hasRelated()}; }
    NotifySections<CatalogItemDetailSections> m_sections{
            *this,
            {{&CatalogItemDetailSections::castSection, &CatalogItemDetailSections::castChanged},
             {&CatalogItemDetailSections::relationsSection, &CatalogItemDetailSections::relationsChanged},
             {&CatalogItemDetailSections::relatedRowSection, &CatalogItemDetailSections::relatedRowChanged}}};
    HubFocusMemory m_relatedFocusMemory;
};

} // namespace zorvan
