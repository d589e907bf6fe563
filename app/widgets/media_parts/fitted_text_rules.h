#pragma once

#include <QFont>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The measuring of FittingTitleText.qml and FittedMetadataLine.qml.
class FittedTextRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The title's font size in a box (a size of 0 or less: the style has none).
    Q_INVOKABLE double fitFontSize(const QFont &font, double baseSize, const QString &title, double textScale,
                                   double maxHeight, double maxWidth) const;
    // The parts that fit `width` (a negative width: unbounded), each a map of
    // "text" or "ratings" (maps of "source" and "value") with "dropPriority";
    // the answer lists the shown parts in order as "text" or "badges" maps.
    Q_INVOKABLE QVariantList fitMetadataLine(const QVariantList &parts, const QFont &font, double textScale,
                                             double iconSize, double iconGap, double badgeSpacing, double width) const;
};

} // namespace zorvan
