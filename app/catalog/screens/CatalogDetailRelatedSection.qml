import QtQuick
import Zorvan

// "More Like This": the entry's recommendations as one hub row of catalog
// cards (each opens that entry's page). The row keeps its focused card in the
// page's focus memory; Up from it goes to the band above.
HubSection {
    id: root

    required property CatalogItemDetailScreenState state

    objectName: "catalog_related_row"
    Component.onCompleted: root.state.lowerSections.attachRelatedSection(root)
}
