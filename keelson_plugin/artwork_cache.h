#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace keelson {

// The folder the plug-in keeps artwork in: below the application's cache root.
QString standardArtworkFolder();

// Artwork for the system controls, fetched by the plug-in itself and shown from
// a file of the owner's alone: artwork addresses may carry a server's token,
// and every process that reads the controls sees the thumbnail's address.
//
// An http(s) address is fetched (certificates verified, 10 s at most, 8 MiB
// at most) into a private folder (0700, files 0600); `onReady` gets the
// file's file:// URL. A newer fetch drops the one in flight; a failed fetch
// reports nothing, so the thumbnail shown stays. A file:// address is shown as
// it is. Lives on one thread, which runs an event loop.
class ArtworkCache
{
public:
    using ReadyFn = std::function<void(const QString &fileUrl)>;
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    static constexpr int kTimeoutMs = 10'000;

    ArtworkCache(QString folder, ReadyFn onReady);
    ~ArtworkCache();
    ArtworkCache(const ArtworkCache &) = delete;
    ArtworkCache &operator=(const ArtworkCache &) = delete;

    // False for an address of any other kind, which changes nothing.
    bool fetch(const QUrl &url);
    // Drops the fetch in flight and forgets the artwork shown.
    void cancel();

private:
    void finished(QNetworkReply *reply);
    bool store(const QByteArray &bytes);

    QString m_folder;
    ReadyFn m_onReady;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    QUrl m_inFlight;
    QUrl m_shownFrom;
    QString m_shownFile;
};

} // namespace keelson
