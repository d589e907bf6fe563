#pragma once

#include "app/models/download_status.h"
#include "app/utils/enum_traits.h"
#include "app/utils/notify_sections.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// Saturated: the status colours as they are; muted: blended towards the
// background, amber for paused and a lighter completed icon.
ZORVAN_ENUM(DownloadStatusIconVariant, saturated, muted)

// How a badge of one download status is drawn: a glyph of the rounded icon
// font, or (downloading with a known fraction) two rings, a faint full one
// behind one filled to the fraction.
struct DownloadStatusIconLook
{
    char32_t glyph = 0; // 0 when drawn as rings
    QColor colour;
    bool showsRings = false;
    QColor trackColour; // the ring behind, at 30 % alpha
    double fraction = 0;
    bool operator==(const DownloadStatusIconLook &) const = default;
};

// `progress` is 0 to 1, used only while downloading; `blend` is the colour a
// muted badge is blended towards (30 % status colour, 70 % blend, alpha too);
// `primary` is the theme's primary colour, the colour of the rings.
DownloadStatusIconLook downloadStatusIconLook(DownloadStatus status, DownloadStatusIconVariant variant,
                                              std::optional<double> progress, std::optional<QColor> blend,
                                              const QColor &primary);

// The badge's state for DownloadStatusIcon.qml: set its inputs, read its look.
class DownloadStatusIconState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A DownloadStatus index.
    Q_PROPERTY(int status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    // Below 0: no progress known.
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    // Transparent (the default): no blend colour.
    Q_PROPERTY(QColor blendColor READ blendColor WRITE setBlendColor NOTIFY blendColorChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY primaryColorChanged)
    Q_PROPERTY(QString glyph READ glyph NOTIFY faceChanged)
    Q_PROPERTY(QColor colour READ colour NOTIFY faceChanged)
    Q_PROPERTY(bool showsRings READ showsRings NOTIFY ringsChanged)
    Q_PROPERTY(QColor trackColour READ trackColour NOTIFY ringsChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY ringsChanged)

public:
    explicit DownloadStatusIconState(QObject *parent = nullptr) : QObject(parent) { update(); }

    int status() const { return m_status; }
    void setStatus(int status);
    bool muted() const { return m_muted; }
    void setMuted(bool muted);
    double progress() const { return m_progress; }
    void setProgress(double progress);
    QColor blendColor() const { return m_blend; }
    void setBlendColor(const QColor &colour);
    QColor primaryColor() const { return m_primary; }
    void setPrimaryColor(const QColor &colour);

    QString glyph() const;
    QColor colour() const { return m_look.colour; }
    bool showsRings() const { return m_look.showsRings; }
    QColor trackColour() const { return m_look.trackColour; }
    double fraction() const { return m_look.fraction; }

Q_SIGNALS:
    // Each input when it is set to another value.
    void statusChanged();
    void mutedChanged();
    void progressChanged();
    void blendColorChanged();
    void primaryColorChanged();
    // The look the inputs give, each part only when it differs.
    void faceChanged();
    void ringsChanged();

private:
    void update();

    int m_status = 0;
    bool m_muted = false;
    double m_progress = -1;
    QColor m_blend = Qt::transparent;
    QColor m_primary = QColor(0x21, 0x96, 0xF3);
    DownloadStatusIconLook m_look;
    QVariantList faceSection() const { return {glyph(), colour()}; }
    QVariantList ringsSection() const { return {showsRings(), trackColour(), fraction()}; }
    NotifySections<DownloadStatusIconState> m_sections{
            *this,
            {{&DownloadStatusIconState::faceSection, &DownloadStatusIconState::faceChanged},
             {&DownloadStatusIconState::ringsSection, &DownloadStatusIconState::ringsChanged}}};
};

} // namespace zorvan
