import QtQuick
import Zorvan

// The page of one collection (CollectionDetailScreenState): the shared list
// page frame with the paged grid, skeleton cards where members have not loaded.
ListDetailPage {
    id: root

    required property CollectionDetailScreenState screen

    objectName: "collectionDetailScreen"
    page: screen
}
