import QtQuick
import Zorvan

// One card image over the artwork element. A failed load with a second
// choice tells the card's state, which remembers the path (unless it could not
// be turned into a request) and shows the second choice.
OptimizedMediaImage {
    id: root

    required property MediaCardState card

    serverId: card.imageServerId
    imagePath: card.imagePath
    localFilePath: card.imageLocalFile
    imageType: card.imageType
    fallbackIcon: card.fallbackIcon
    fadeInDuration: 300
    placeholder: Rectangle {
        color: FocusTheme.surface
        radius: root.cornerRadius
    }

    onLoadFailed: (url, error, unresolved) => {
        if (card.hasRetry)
            card.imageFailed(unresolved);
    }
}
