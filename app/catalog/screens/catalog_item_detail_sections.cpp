/*
 * Gives the attached cast strip and related row their content and vertical keys, and opens the
 * entries behind relation tiles. The state's signals drive it: a change of detail, library
 * matches, actions or tags sets up the strip again, while the related row is set up again on a
 * detail change alone. The page attaches both widgets when it draws them; they are held weakly, so
 * the code that uses them first checks that they are there. Vertical keys that leave a widget go
 * to the state's focus model, which picks the band to land on, and a move onto these bands comes
 * back as a focus request signal.
 */
#include "app/catalog/screens/catalog_item_detail_sections.h"

#include "app/catalog/screens/catalog_item_detail_focus.h"
#include "app/catalog/screens/catalog_item_detail_state.h"
#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_traits.h"
#include "app/widgets/hubs/hub_section.h"

namespace zorvan {

QString catalogCastHeading(CatalogSourceId source, const i18n::Translations &texts)
{
    const bool characters = source == CatalogSourceId::mal || source == CatalogSourceId::anilist;
    return characters ? texts.explore()->characters() : texts.explore()->cast();
}

QList<CastMember> catalogCastMembers(const QList<CatalogCastMember> &cast)
{
    QList<CastMember> members;
    members.reserve(cast.size());
    for (const CatalogCastMember &member : cast)
        members.append({.imagePath = member.imageUrl, .name = member.name, .secondary = member.secondary});
    return members;
}

MediaHub catalogRelatedHub(const CatalogItem &item, const QList<CatalogItem> &recommendations,
                           const i18n::Translations &texts)
{
    MediaHub hub;
    // The key joins the source's enum name and the item's identity key, so equal identity keys
    // from two sources still give different hub keys.
    hub.hubKey = QStringLiteral("catalog-related:") + enumName(item.source) + QLatin1Char(':') + item.identityKey();
    hub.hubIdentifier = QStringLiteral("explore.related");
    hub.title = texts.discover()->moreLikeThis();
    hub.type = QStringLiteral("mixed");
    for (const CatalogItem &recommendation : recommendations)
        hub.items.append(recommendation.toMediaItem());
    hub.size = int(recommendations.size());
    hub.more = false;
    return hub;
}

// The state is both parent and data source, so it is there for as long as this object. The body
// connects signals but reads nothing from the state, which creates this object in its own
// initializer list, before its construction is finished.
CatalogItemDetailSections::CatalogItemDetailSections(CatalogItemDetailScreenState &state)
    : QObject(&state), m_state(state)
{
    // The page is drawn again whenever its data change; the strip's and the
    // row's keys follow the bands present then.
    const auto changed = [this] {
        configureCastStrip();
        m_sections.notify();
    };
    // The related row's content comes from the detail, and its Up key asks the focus model when
    // pressed, so the other signals need not set it up again. The strip differs: whether it has Up
    // and Down handlers depends on the bands of the moment.
    connect(&state, &CatalogItemDetailScreenState::detailChanged, this, [this, changed] {
        changed();
        configureRelatedSection();
    });
    connect(&state, &CatalogItemDetailScreenState::libraryMatchesChanged, this, changed);
    connect(&state, &CatalogItemDetailScreenState::actionsChanged, this, changed);
    connect(&state, &CatalogItemDetailScreenState::tagsChanged, this, changed);
    connect(&state, &CatalogItemDetailScreenState::castFocusRequested, this,
            &CatalogItemDetailSections::focusCastStrip);
    connect(&state, &CatalogItemDetailScreenState::relatedFocusRequested, this,
            &CatalogItemDetailSections::focusRelatedSection);
}

bool CatalogItemDetailSections::hasCast() const
{
    // A cast that has not been loaded (none) and a loaded but empty one both count as no cast.
    return m_state.cast() && !m_state.cast()->isEmpty();
}

QString CatalogItemDetailSections::castHeading() const
{
    return catalogCastHeading(m_state.item().source, m_state.environment().texts());
}

bool CatalogItemDetailSections::hasRelations() const
{
    return !m_state.relationRecords().isEmpty();
}

bool CatalogItemDetailSections::hasRelated() const
{
    return m_state.recommendations() && !m_state.recommendations()->isEmpty();
}

QList<CastMember> CatalogItemDetailSections::castMembers() const
{
    return catalogCastMembers(m_state.cast().value_or(QList<CatalogCastMember>()));
}

MediaHub CatalogItemDetailSections::relatedHub() const
{
    // This check also allows the dereference below, since the recommendations are none until a
    // detail has arrived.
    if (!hasRelated())
        return {};
    return catalogRelatedHub(m_state.item(), *m_state.recommendations(), m_state.environment().texts());
}

void CatalogItemDetailSections::attachCastStrip(CastMemberStripState *strip)
{
    m_castStrip = strip;
    configureCastStrip();
}

void CatalogItemDetailSections::configureCastStrip()
{
    if (!m_castStrip)
        return;
    CatalogItemDetailFocus *focus = m_state.focus();
    const CatalogItemDetailFocus::Bands bands = focus->bands();
    CastMemberStripInputs inputs{
            .members = castMembers(),
            .focusLabel = QStringLiteral("catalog_cast_row"),
    };
    // Up and Down are given only while there is a band to go to; otherwise
    // the key goes on to the page.
    const QPointer<CatalogItemDetailFocus> guard(focus);
    // Library copies, links, the spoiler button or the action bar may lie above the strip;
    // whichever applies is worked out when the key is pressed, not here.
    if (bands.hasLibraryMatches() || bands.hasDetailActions() || bands.hasActions)
        inputs.onNavigateUp = [guard] {
            if (guard)
                guard->go(guard->focusSectionAboveCast());
        };
    if (bands.hasSectionsBelowCast())
        inputs.onNavigateDown = [guard] {
            if (guard)
                guard->go(guard->focusSectionBelowCast());
        };
    // Functions cannot be compared, so the test asks whether a handler is present on both sides.
    // That is enough because the handlers capture nothing but the focus model and choose their
    // target on the press. Going from one library copy to three, for example, leaves the strip's
    // inputs untouched.
    const CastMemberStripInputs &current = m_castStrip->inputs();
    const bool same = current.members == inputs.members && current.focusLabel == inputs.focusLabel
            && bool(current.onNavigateUp) == bool(inputs.onNavigateUp)
            && bool(current.onNavigateDown) == bool(inputs.onNavigateDown);
    if (!same)
        m_castStrip->setInputs(std::move(inputs));
}

void CatalogItemDetailSections::attachRelatedSection(HubSectionState *section)
{
    m_relatedSection = section;
    configureRelatedSection();
}

void CatalogItemDetailSections::configureRelatedSection()
{
    if (!m_relatedSection)
        return;
    CatalogItemDetailEnvironment &env = m_state.environment();
    HubSectionInputs inputs;
    inputs.hub = relatedHub();
    // The row borrows this memory by pointer. It belongs to this object and not to the row, so the
    // remembered position is still there when the page attaches a new row.
    inputs.focusMemory = &m_relatedFocusMemory;
    inputs.navigation = env.browseNavigation();
    inputs.cards = env.cards();
    inputs.embedded = true;
    inputs.cardSizing = HubCardSizing::grid;
    const QPointer<CatalogItemDetailFocus> guard(m_state.focus());
    // Up from the row goes to the band above it; Down has nowhere to go.
    inputs.onVerticalNavigation = [guard](bool up) -> std::optional<bool> {
        // None is returned for Down, and for Up once the focus model is gone; otherwise the result
        // tells whether the move succeeded.
        if (!up || !guard)
            return std::nullopt;
        return guard->go(guard->focusSectionAboveRelated());
    };
    m_relatedSection->setInputs(std::move(inputs));
}

void CatalogItemDetailSections::focusCastStrip()
{
    // The request can come before the page has drawn the strip, or with no members to focus.
    if (!m_castStrip || !hasCast())
        return;
    m_castStrip->requestFocus();
    // The section comes into view as a whole, the strip at its focused member.
    if (m_castStrip->window())
        Q_EMIT m_state.revealRequested(m_castStrip->parentItem() ? m_castStrip->parentItem() : m_castStrip.data());
}

void CatalogItemDetailSections::focusRelatedSection()
{
    if (m_relatedSection && hasRelated())
        m_relatedSection->requestFocusFromMemory();
}

void CatalogItemDetailSections::openRelation(int index)
{
    // The index comes from a tile, so it is checked against the current list. The item is passed
    // by value, which gives the detached task its own copy should a new detail replace the list.
    const QList<CatalogItemDetailScreenState::Relation> &relations = m_state.relationRecords();
    if (index < 0 || index >= relations.size())
        return;
    runDetached(m_state.environment().openCatalogItem(relations.at(index).item),
                QStringLiteral("Catalog entry page failed"));
}

} // namespace zorvan
