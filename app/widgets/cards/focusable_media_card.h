#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// How the focus wrapper around a media card is set up: a stronger scale and
// a glow for full-bleed cards, no scale when the host asks (list rows); the
// view scrolls to centre on TV and only out of the middle band elsewhere; the
// node joins the accessibility tree except on TV without accessible
// navigation.
struct FocusableMediaCardOptions
{
    double focusScale = 1.02;
    bool useFocusGlow = false;
    bool disableScale = false;
    bool scrollOnlyNearEdges = true;
    bool inAccessibilityTree = true;
    friend bool operator==(const FocusableMediaCardOptions &, const FocusableMediaCardOptions &) = default;
};

FocusableMediaCardOptions focusableMediaCardOptions(bool fullBleedImage, bool disableScale, bool tvLayout,
                                                    bool accessibleNavigation);

// The same for QML: FocusableMediaCard.qml binds its wrapper to these.
class FocusableMediaCardRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE double focusScale(bool fullBleedImage) const;
    Q_INVOKABLE bool scrollOnlyNearEdges(bool tvLayout) const;
    Q_INVOKABLE bool inAccessibilityTree(bool tvLayout, bool accessibleNavigation) const;
};

} // namespace zorvan
