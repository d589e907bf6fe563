#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The keys and the click a tab chip reports to its screen (TabChipStrip.qml):
// Select (a click or Return), the four moves and Back.
class TabChipKeys : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only names the keys of a tab chip")

public:
    enum class Key { select, left, right, up, down, back };
    Q_ENUM(Key)
};
using TabChipKey = TabChipKeys::Key;

} // namespace zorvan
