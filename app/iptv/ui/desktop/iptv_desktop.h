#pragma once

#include "app/iptv/ui/iptv_feature.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// The width limits of the IPTV pages and sheets on the desktop, for C++
// (`sheetConstraints`) and for QML (IptvSheet.qml, IptvDesktopPage.qml).
class IptvDesktop : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal sheetMaxWidth READ sheetMaxWidth CONSTANT)
    Q_PROPERTY(qreal pageMaxWidth READ pageMaxWidth CONSTANT)
    // The downward speed, in pixels a second, that flings a sheet away.
    Q_PROPERTY(qreal dismissVelocity READ dismissVelocity CONSTANT)

public:
    using QObject::QObject;

    static constexpr qreal sheetMaxWidth() { return 560; }
    static constexpr qreal pageMaxWidth() { return 720; }
    static constexpr qreal dismissVelocity() { return OverlaySheetHostState::flingVelocity; }

    // On the desktop a sheet is at most 560 wide (no other limit); elsewhere
    // none, so sheets take the full width.
    static std::optional<SheetConstraints> sheetConstraints(const IptvFeature &feature);

    // How far a sheet of `height` is dragged down before it goes.
    Q_INVOKABLE qreal dismissThreshold(qreal height) const { return sheetDismissThreshold(height); }
};

} // namespace zorvan
