#include "keelson_plugin/artwork_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>

namespace keelson {

QString standardArtworkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
            + QStringLiteral("/zorvan/transport-controls");
}

ArtworkCache::ArtworkCache(QString folder, ReadyFn onReady) : m_folder(std::move(folder)), m_onReady(std::move(onReady))
{}

ArtworkCache::~ArtworkCache()
{
    cancel();
}

bool ArtworkCache::fetch(const QUrl &url)
{
    if (url.isLocalFile()) {
        cancel();
        m_onReady(url.toString(QUrl::FullyEncoded));
        return true;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    // Metadata repeats itself: the artwork shown or on its way stays.
    if (url == m_shownFrom || (m_reply && url == m_inFlight))
        return true;
    if (m_reply) {
        QNetworkReply *older = m_reply;
        // Cleared before abort(), which emits finished() at once: finished() then sees a reply
        // that is no longer current and returns before it touches m_inFlight.
        m_reply = nullptr;
        older->abort();
        older->deleteLater();
    }
    // Made on the first http(s) fetch, so it belongs to the thread that calls fetch(), not to the
    // one that built the cache.
    if (!m_network)
        m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(tls);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    m_inFlight = url;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > kMaxBytes)
            reply->abort();
    });
    // A reply may come without a length header, so the bytes received are counted too.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] { finished(reply); });
    return true;
}

void ArtworkCache::cancel()
{
    if (m_reply) {
        QNetworkReply *older = m_reply;
        m_reply = nullptr;
        older->abort();
        older->deleteLater();
    }
    m_inFlight.clear();
    m_shownFrom.clear();
    if (!m_shownFile.isEmpty())
        QFile::remove(m_shownFile);
    m_shownFile.clear();
}

void ArtworkCache::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    const QUrl from = m_inFlight;
    m_inFlight.clear();
    // Without an HTTP status the attribute reads as 0, which counts as a failure. After a failure
    // m_shownFrom keeps its value and m_inFlight is empty, so the same address can be tried again.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return;
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty() || bytes.size() > kMaxBytes)
        return;
    if (store(bytes))
        m_shownFrom = from;
}

bool ArtworkCache::store(const QByteArray &bytes)
{
    constexpr QFile::Permissions ownerFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (!QDir().mkpath(m_folder) || !QFile::setPermissions(m_folder, ownerFolder))
        return false;
    // Named by content, so a new picture gets a new address and listeners reload it.
    const QString path = m_folder + QStringLiteral("/artwork-")
            + QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32));
    // The bytes go to a temporary file that commit() renames, so a reader of the path never meets
    // half a picture.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The same bytes give the same path; removing it then would delete the file just written.
    if (!m_shownFile.isEmpty() && m_shownFile != path)
        QFile::remove(m_shownFile);
    m_shownFile = path;
    m_onReady(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    return true;
}

} // namespace keelson
