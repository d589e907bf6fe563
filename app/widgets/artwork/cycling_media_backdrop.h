#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"
#include "app/utils/media_image_helper.h"
#include "app/widgets/artwork/resolved_local_file.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ArtworkImages;

// The decisions of CyclingMediaBackdrop.qml: an item's background artwork,
// one path after another every 10 s while rotation is wanted and would be
// seen, a path whose picture cannot be had skipped for good, then the
// fallback paths, then the background colour alone; a downloaded file is
// preferred to the network. `source` is the picture to cross-fade to (empty:
// fade to the colour); while a local file is probed `pending` holds the old
// picture. UI thread only.
class CyclingMediaBackdropState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString itemKey READ itemKey WRITE setItemKey NOTIFY artworkChanged)
    Q_PROPERTY(QStringList artworkPaths READ artworkPaths WRITE setArtworkPaths NOTIFY artworkChanged)
    Q_PROPERTY(QStringList fallbackPaths READ fallbackPaths WRITE setFallbackPaths NOTIFY artworkChanged)
    Q_PROPERTY(QString serverId READ serverId WRITE setServerId NOTIFY sourcesChanged)
    // Server path -> downloaded file, for artwork a download stored.
    Q_PROPERTY(QVariantMap localPaths READ localPaths WRITE setLocalPaths NOTIFY sourcesChanged)
    Q_PROPERTY(bool allowNetworkArtwork READ allowNetworkArtwork WRITE setAllowNetworkArtwork NOTIFY sourcesChanged)
    Q_PROPERTY(bool enableRotation READ enableRotation WRITE setEnableRotation NOTIFY rotationChanged)
    Q_PROPERTY(qreal layoutWidth READ layoutWidth WRITE setLayoutWidth NOTIFY layoutSizeChanged)
    Q_PROPERTY(qreal layoutHeight READ layoutHeight WRITE setLayoutHeight NOTIFY layoutSizeChanged)
    // The subtree is shown (tickers on) and the platform allows animations.
    Q_PROPERTY(bool tickersEnabled READ tickersEnabled WRITE setTickersEnabled NOTIFY rotationChanged)
    Q_PROPERTY(bool animationsDisabled READ animationsDisabled WRITE setAnimationsDisabled NOTIFY rotationChanged)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY stateChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY stateChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY stateChanged)
    Q_PROPERTY(int decodeWidth READ decodeWidth NOTIFY stateChanged)
    Q_PROPERTY(int decodeHeight READ decodeHeight NOTIFY stateChanged)
    Q_PROPERTY(int fadeDuration READ fadeDuration NOTIFY stateChanged)
public:
    static constexpr qint64 rotationIntervalMs = 10'000;
    static constexpr int crossfadeMs = 280;
    using LocalPathResolver = std::function<std::optional<QString>(const QString &path)>;

    explicit CyclingMediaBackdropState(QObject *parent = nullptr);
    ~CyclingMediaBackdropState() override;
    void classBegin() override {}
    void componentComplete() override;

    void setArtworkImages(ArtworkImages *images);
    void setClient(std::shared_ptr<const ArtworkUrlBuilder> client);
    void setLocalPathResolver(LocalPathResolver resolver);
    // The screen's logical size, for sides that are not finite or not above 0.
    void setScreenSize(QSizeF size) { m_screenSize = size; }

    const QString &itemKey() const { return m_itemKey; }
    void setItemKey(const QString &value);
    const QStringList &artworkPaths() const { return m_artworkPaths; }
    void setArtworkPaths(const QStringList &value);
    const QStringList &fallbackPaths() const { return m_fallbackPaths; }
    void setFallbackPaths(const QStringList &value);
    const QString &serverId() const { return m_serverId; }
    void setServerId(const QString &value);
    QVariantMap localPaths() const { return m_localPaths; }
    void setLocalPaths(const QVariantMap &value);
    bool allowNetworkArtwork() const { return m_allowNetwork; }
    void setAllowNetworkArtwork(bool value);
    bool enableRotation() const { return m_enableRotation; }
    void setEnableRotation(bool value);
    qreal layoutWidth() const { return m_width; }
    void setLayoutWidth(qreal value);
    qreal layoutHeight() const { return m_height; }
    void setLayoutHeight(qreal value);
    bool tickersEnabled() const { return m_tickersEnabled; }
    void setTickersEnabled(bool value);
    bool animationsDisabled() const { return m_animationsDisabled; }
    void setAnimationsDisabled(bool value);

    QString currentPath() const;
    const QUrl &source() const { return m_source; }
    // The path whose picture `source` is.
    const QString &shownPath() const { return m_shownPath; }
    bool pending() const { return m_pending; }
    int decodeWidth() const { return m_decode.width; }
    int decodeHeight() const { return m_decode.height; }
    int fadeDuration() const;
    bool isRotating() const { return m_timer.isActive(); }
    const QSet<QString> &failedPaths() const { return m_failed; }

    // The picture of `path` failed to load or decode.
    Q_INVOKABLE void imageFailed(const QString &path);
    // The application went to the background (false) or came back (true).
    void setAppResumed(bool resumed);

Q_SIGNALS:
    // The item and its artwork and fallback paths.
    void artworkChanged();
    // Where pictures may come from: the server, the local files, the network.
    void sourcesChanged();
    void layoutSizeChanged();
    void rotationChanged();
    void stateChanged();

private:
    void pathsChanged();
    void replacePaths();
    bool canRotate() const;
    int usableRotationCount() const;
    void restartRotationTimer();
    void handleRotationTimer();
    void advanceRotation();
    void handleImageError(const QString &path);
    void reportMissingProvider(const QString &path);
    // A completed file check shows its result without checking again.
    void refresh(bool updateLocalFile = true);
    void showNetwork(const QString &path);
    QCoro::Task<void> load(QString path, QString url, ImageSize decode, LifeGuard::Token request);
    void setShown(const QString &path, QUrl source, bool pending);
    ArtworkImages *images() const;
    QSizeF logicalSize() const;
    std::optional<QString> localPathFor(const QString &path) const;

    QString m_itemKey;
    QStringList m_artworkPaths;
    QStringList m_fallbackPaths;
    QString m_serverId;
    QVariantMap m_localPaths;
    LocalPathResolver m_localResolver;
    bool m_allowNetwork = true;
    bool m_enableRotation = true;
    qreal m_width = -1;
    qreal m_height = -1;
    QSizeF m_screenSize{1920, 1080};
    bool m_tickersEnabled = true;
    bool m_animationsDisabled = false;
    bool m_appResumed = true;
    bool m_complete = false;

    QStringList m_rotationPaths;
    QStringList m_fallbacks;
    QSet<QString> m_failed;
    QSet<QString> m_reported;
    int m_rotationIndex = 0;
    int m_fallbackIndex = 0;
    ClockTimer m_timer;

    QPointer<ArtworkImages> m_images;
    std::shared_ptr<const ArtworkUrlBuilder> m_client;
    ResolvedLocalFile m_localFile;
    LifeGuard m_life;
    QString m_shownPath;
    QString m_loadingUrl;
    QUrl m_source;
    bool m_pending = false;
    ImageSize m_decode;
};

} // namespace zorvan
