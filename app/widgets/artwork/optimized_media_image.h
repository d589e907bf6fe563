#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/media_image_helper.h"
#include "app/widgets/artwork/resolved_local_file.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>

#include <memory>

namespace zorvan {

class ArtworkImages;

// The decisions of one artwork element (OptimizedMediaImage.qml): from an
// artwork path (server path or absolute URL) or a downloaded file, the laid
// out size and the image type, which picture to show at which decode size,
// whether it fades in, and the fallback or error box when there is nothing to
// show. A network picture is loaded here, so failures are counted and logged
// by the engine's throttled failure log; the element then shows it from the
// memory cache. A picture already in memory shows at once without a fade.
class OptimizedMediaImageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY pictureChanged)
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath NOTIFY pictureChanged)
    Q_PROPERTY(QString localFilePath READ localFilePath WRITE setLocalFilePath NOTIFY pictureChanged)
    Q_PROPERTY(QString imageType READ imageTypeName WRITE setImageTypeName NOTIFY pictureChanged)
    Q_PROPERTY(qreal layoutWidth READ layoutWidth WRITE setLayoutWidth NOTIFY layoutSizeChanged)
    Q_PROPERTY(qreal layoutHeight READ layoutHeight WRITE setLayoutHeight NOTIFY layoutSizeChanged)
    Q_PROPERTY(bool rememberMissingFiles READ rememberMissingFiles WRITE setRememberMissingFiles NOTIFY pictureChanged)
    // How the element shows the picture: its corner radius (0: square
    // corners), fill mode and alignment as the Image element names them.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(int fillMode READ fillMode WRITE setFillMode NOTIFY shapeChanged)
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY shapeChanged)
    Q_PROPERTY(int verticalAlignment READ verticalAlignment WRITE setVerticalAlignment NOTIFY shapeChanged)
    // The picture comes with its corners cut: a corner radius with a fill
    // mode that covers, fits or stretches (tiles and pads keep square corners).
    Q_PROPERTY(bool rounded READ rounded NOTIFY shapeChanged)
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY stateChanged)
    Q_PROPERTY(int decodeWidth READ decodeWidth NOTIFY stateChanged)
    Q_PROPERTY(int decodeHeight READ decodeHeight NOTIFY stateChanged)
    Q_PROPERTY(bool fadeIn READ fadeIn NOTIFY stateChanged)
    Q_PROPERTY(QString url READ url NOTIFY stateChanged)
    Q_PROPERTY(QString errorUrl READ errorUrl NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool unresolved READ unresolved NOTIFY stateChanged)
public:
    enum class Status {
        pending, // the local file is being probed: the placeholder
        loading, // the network picture is on its way: the placeholder
        network, // the network picture is in memory: show `source`
        local, // the downloaded file: show `source`, no fade
        fallback, // nothing to show: the fallback box (or the error builder with `unresolved`)
        error, // the picture failed to load: the error box
    };
    Q_ENUM(Status)

    explicit OptimizedMediaImageState(QObject *parent = nullptr);
    ~OptimizedMediaImageState() override;

    void classBegin() override {}
    void componentComplete() override;

    // Set by C++ hosts and tests instead of a server id.
    void setClient(std::shared_ptr<const ArtworkUrlBuilder> client);
    // The artwork services when the element is not made by an engine that provides them.
    void setArtworkImages(ArtworkImages *images);
    // The item whose window gives the pixel ratio (by default the parent).
    void setItem(QObject *item) { m_item = item; }

    const QString &serverId() const { return m_serverId; }
    void setServerId(const QString &value);
    const QString &imagePath() const { return m_imagePath; }
    void setImagePath(const QString &value);
    const QString &localFilePath() const { return m_localFilePath; }
    void setLocalFilePath(const QString &value);
    ImageType imageType() const { return m_imageType; }
    void setImageType(ImageType type);
    QString imageTypeName() const;
    void setImageTypeName(const QString &name);
    qreal layoutWidth() const { return m_layoutWidth; }
    void setLayoutWidth(qreal value);
    qreal layoutHeight() const { return m_layoutHeight; }
    void setLayoutHeight(qreal value);
    bool rememberMissingFiles() const { return m_rememberMissing; }
    void setRememberMissingFiles(bool value);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal value);
    int fillMode() const { return m_fillMode; }
    void setFillMode(int value);
    int horizontalAlignment() const { return m_horizontalAlignment; }
    void setHorizontalAlignment(int value);
    int verticalAlignment() const { return m_verticalAlignment; }
    void setVerticalAlignment(int value);
    bool rounded() const { return roundedFit().has_value(); }
    // How the picture's corners are cut in a box of that size; none for square corners.
    std::optional<ArtworkRounding> rounding(double width, double height) const;

    Status status() const { return m_status; }
    const QUrl &source() const { return m_source; }
    int decodeWidth() const { return m_decode.width; }
    int decodeHeight() const { return m_decode.height; }
    bool fadeIn() const { return m_fadeIn; }
    const QString &url() const { return m_url; }
    const QString &errorUrl() const { return m_errorUrl; }
    const QString &errorText() const { return m_errorText; }
    bool unresolved() const { return m_unresolved; }

    // The local picture could not be decoded.
    Q_INVOKABLE void localImageFailed();

    // The laid-out size in use: an explicit side when finite and above 0, else 300 x 450.
    static double resolvedDimension(double value, double fallback);

Q_SIGNALS:
    // Which picture: the server, path, local file, type and missing-file memory.
    void pictureChanged();
    void layoutSizeChanged();
    // How it is shown: corner radius, fill mode, alignment and rounding.
    void shapeChanged();
    void stateChanged();

private:
    // Refreshes once the element is complete.
    void inputChanged();
    // Sets an input; when it changed, emits its section's signal and refreshes.
    template <typename T>
    void setInput(T &member, const T &value, void (OptimizedMediaImageState::*changed)())
    {
        if (member == value)
            return;
        member = value;
        Q_EMIT(this->*changed)();
        inputChanged();
    }
    // How a picture with a corner radius fills its box; none for square corners.
    std::optional<ArtworkRounding::Fit> roundedFit() const;
    void refresh();
    void showResolution();
    void showNetwork(double width, double height);
    void showUnresolved(const QString &errorUrl, const QString &path);
    void setState(Status status, QUrl source, ImageSize decode, bool fadeIn);
    QCoro::Task<void> load(QString url, ImageSize decode, std::optional<ArtworkRounding> rounding,
                           LifeGuard::Token request);
    ArtworkImages *images() const;
    double pixelRatio() const;

    QString m_serverId;
    QString m_imagePath;
    QString m_localFilePath;
    ImageType m_imageType = ImageType::poster;
    qreal m_layoutWidth = -1;
    qreal m_layoutHeight = -1;
    bool m_rememberMissing = false;
    qreal m_cornerRadius = 0;
    // Image.PreserveAspectCrop, Qt.AlignHCenter, Qt.AlignVCenter.
    int m_fillMode = 2;
    int m_horizontalAlignment = Qt::AlignHCenter;
    int m_verticalAlignment = Qt::AlignVCenter;
    bool m_complete = false;

    std::shared_ptr<const ArtworkUrlBuilder> m_client;
    QPointer<ArtworkImages> m_images;
    QPointer<QObject> m_item;
    ResolvedLocalFile m_localFile;
    LifeGuard m_life;

    Status m_status = Status::pending;
    QUrl m_source;
    ImageSize m_decode;
    std::optional<ArtworkRounding> m_rounding;
    bool m_fadeIn = false;
    QString m_url;
    QString m_errorUrl;
    QString m_errorText;
    bool m_unresolved = false;
};

} // namespace zorvan
