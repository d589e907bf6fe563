#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The chevron's drift at t in 0..1 of its 1100 ms loop: out over the first
// 70 % (ease-out), back over the rest (ease-in-out), as a progress 0..1.
double doubleTapChevronDrift(double t);

// The feedback's inset from both sides of a window `windowWidth` wide: 60,
// on TV 5 % of the width within 60..160; never more than (width - 200) / 2,
// nor below 0.
double doubleTapFeedbackInset(double windowWidth, bool tvMode);

// The feedback of a double-tap seek (DoubleTapFeedback.qml): on the side it
// went, the seconds label and a chevron pointing that way that drifts outwards
// and back while the feedback shows. The QML runs the loop (`driftT`); this
// decides the sizes, the inset and where the chevron stands.
class DoubleTapFeedbackState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool forward READ forward WRITE setForward NOTIFY forwardChanged)
    Q_PROPERTY(int chevronIcon READ chevronIcon NOTIFY forwardChanged)
    Q_PROPERTY(bool tvMode READ tvMode WRITE setTvMode NOTIFY tvModeChanged)
    Q_PROPERTY(double labelSize READ labelSize NOTIFY tvModeChanged)
    Q_PROPERTY(double chevronSize READ chevronSize NOTIFY tvModeChanged)
    Q_PROPERTY(double driftDistance READ driftDistance NOTIFY tvModeChanged)
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    // Follows the window's width and the TV mode.
    Q_PROPERTY(double inset READ inset NOTIFY insetChanged)
    Q_PROPERTY(double driftT READ driftT WRITE setDriftT NOTIFY driftChanged)
    Q_PROPERTY(double chevronOffset READ chevronOffset NOTIFY driftChanged)
    Q_PROPERTY(double chevronOpacity READ chevronOpacity NOTIFY driftChanged)

public:
    static constexpr int driftPeriodMs = 1100;
    static constexpr double gap = 6;

    explicit DoubleTapFeedbackState(QQuickItem *parent = nullptr);

    bool forward() const { return m_forward; }
    void setForward(bool forward);
    bool tvMode() const { return m_tvMode; }
    void setTvMode(bool tvMode);
    double windowWidth() const { return m_windowWidth; }
    void setWindowWidth(double width);
    double driftT() const { return m_driftT; }
    void setDriftT(double t);

    double labelSize() const { return m_tvMode ? 34 : 26; }
    double chevronSize() const { return m_tvMode ? 46 : 36; }
    double driftDistance() const { return chevronSize() * 0.22; }
    double inset() const { return doubleTapFeedbackInset(m_windowWidth, m_tvMode); }
    // chevron_right forward, chevron_left backward.
    int chevronIcon() const { return m_forward ? 0xE5CC : 0xE5CB; }
    // How far the chevron stands out from its place: right forward, left backward.
    double chevronOffset() const;
    double chevronOpacity() const { return 0.7 + 0.3 * doubleTapChevronDrift(m_driftT); }

Q_SIGNALS:
    void forwardChanged();
    void tvModeChanged();
    void windowWidthChanged();
    void insetChanged();
    void driftChanged();

protected:
    // Takes the TV mode of the window's focus road when it lands in one.
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    bool m_forward = true;
    bool m_tvMode = false;
    double m_windowWidth = 0;
    double m_driftT = 0;
};

} // namespace zorvan
