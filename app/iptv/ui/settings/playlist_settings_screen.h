#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/async/life_guard.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class IptvRefreshProgressStream;
class IptvService;
template <typename T>
class IptvLiveQuery;

// A playlist's guide sources as the settings screen lists them: label,
// status, switch and whether the user may remove it.
class GuideSourceRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the playlist settings screen")

public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, StatusRole, EnabledRole, RemovableRole };

    using QAbstractListModel::QAbstractListModel;

    void setSources(const i18n::Translations &texts, QList<EpgSource> sources, qint64 now);
    const QList<EpgSource> &sources() const { return m_sources; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<EpgSource> m_sources;
    QStringList m_labels;
    QStringList m_statuses;
};

// The guide's time offsets to choose from, −720 to +720 minutes in steps of
// 30, each with its label in the language shown ("−1h 30m", "None", "+12h").
class GuideOffsetChoices : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the playlist settings screen")

public:
    enum Role { MinutesRole = Qt::UserRole + 1, LabelRole };

    GuideOffsetChoices(std::function<const i18n::Translations &()> texts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::function<const i18n::Translations &()> m_texts;
};

// The state of one playlist's settings screen (PlaylistSettingsScreen.qml):
// the Xtream account, the playlist's facts and last error, reload, the
// auto-refresh interval, its guide sources, the guide's time offset and
// delete. The playlist comes from the controller, its sources and its load
// from the engine; every change made here shows when the engine reports it.
// Answers that come after the screen went are dropped. UI thread only.
class PlaylistSettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IptvScreens")
    Q_PROPERTY(bool exists READ exists NOTIFY playlistChanged)
    Q_PROPERTY(QString playlistId READ playlistId CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY playlistChanged)
    Q_PROPERTY(bool xtream READ isXtream NOTIFY playlistChanged)
    Q_PROPERTY(QString typeText READ typeText NOTIFY playlistChanged)
    Q_PROPERTY(QString host READ host NOTIFY playlistChanged)
    Q_PROPERTY(QString channelsText READ channelsText NOTIFY contentsChanged)
    Q_PROPERTY(QString categoriesText READ categoriesText NOTIFY contentsChanged)
    Q_PROPERTY(QString lastUpdatedText READ lastUpdatedText NOTIFY contentsChanged)
    // Empty without an error.
    Q_PROPERTY(QString lastErrorText READ lastErrorText NOTIFY contentsChanged)
    Q_PROPERTY(bool lastErrorSoft READ lastErrorSoft NOTIFY contentsChanged)
    Q_PROPERTY(QString autoRefreshText READ autoRefreshText NOTIFY playlistSettingsChanged)
    Q_PROPERTY(int autoRefreshIndex READ autoRefreshIndex NOTIFY playlistSettingsChanged)
    Q_PROPERTY(QString offsetText READ offsetText NOTIFY playlistSettingsChanged)
    Q_PROPERTY(int offsetMinutes READ offsetMinutes NOTIFY playlistSettingsChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY playlistSettingsChanged)
    Q_PROPERTY(AccountView accountView READ accountView NOTIFY accountChanged)
    Q_PROPERTY(QString accountError READ accountError NOTIFY accountChanged)
    Q_PROPERTY(QString accountStatus READ accountStatus NOTIFY accountChanged)
    Q_PROPERTY(QString accountConnections READ accountConnections NOTIFY accountChanged)
    Q_PROPERTY(QString accountExpiry READ accountExpiry NOTIFY accountChanged)
    Q_PROPERTY(QString accountTrial READ accountTrial NOTIFY accountChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY progressChanged)
    Q_PROPERTY(QString reloadTitle READ reloadTitle NOTIFY progressChanged)
    Q_PROPERTY(bool deleting READ isDeleting NOTIFY deletingChanged)
    Q_PROPERTY(QString deleteText READ deleteText NOTIFY deletingChanged)
    Q_PROPERTY(zorvan::GuideSourceRows *sources READ sources CONSTANT)
    Q_PROPERTY(QStringList autoRefreshChoices READ autoRefreshChoices CONSTANT)
    Q_PROPERTY(zorvan::GuideOffsetChoices *offsetChoices READ offsetChoices CONSTANT)

public:
    // What the server information section shows.
    enum class AccountView { none, loading, failed, shown };
    Q_ENUM(AccountView)

    PlaylistSettingsScreenState(IptvController &controller, QString playlistId, QObject *parent = nullptr);
    ~PlaylistSettingsScreenState() override;

    bool exists() const { return m_playlist.has_value(); }
    QString playlistId() const { return m_playlistId; }
    QString name() const;
    bool isXtream() const;
    QString typeText() const;
    QString host() const;
    QString channelsText() const;
    QString categoriesText() const;
    QString lastUpdatedText() const;
    QString lastErrorText() const;
    bool lastErrorSoft() const;
    QString autoRefreshText() const;
    int autoRefreshIndex() const;
    QString offsetText() const;
    int offsetMinutes() const;
    QString deleteQuestion() const;

    AccountView accountView() const;
    QString accountError() const { return m_accountError.value_or(QString()); }
    QString accountStatus() const;
    QString accountConnections() const;
    QString accountExpiry() const;
    QString accountTrial() const;

    bool isBusy() const { return m_progress.has_value(); }
    QString reloadTitle() const;
    bool isDeleting() const { return m_deleting; }
    QString deleteText() const;
    GuideSourceRows *sources() const { return m_sources; }
    QStringList autoRefreshChoices() const;
    GuideOffsetChoices *offsetChoices() const { return m_offsetChoices; }

    // Where the error snack bars show.
    Q_INVOKABLE void attachView(QQuickItem *view) { m_view = view; }

    // Channels and guide; nothing while a load runs.
    Q_INVOKABLE void reload();
    // The guide alone; nothing while a load runs.
    Q_INVOKABLE void reloadGuide();
    Q_INVOKABLE void retryAccount();
    Q_INVOKABLE void setSourceEnabled(const QString &sourceId, bool enabled);
    Q_INVOKABLE void removeSource(const QString &sourceId);
    // The address from the add-guide dialog; a refused one shows why.
    Q_INVOKABLE void addGuide(const QString &url);
    Q_INVOKABLE void setAutoRefresh(int index);
    Q_INVOKABLE void setOffset(int minutes);
    // Asks whether to delete the playlist, and deletes it on a yes.
    Q_INVOKABLE void confirmDelete();
    // The add-guide dialog, then adds its address.
    Q_INVOKABLE void openAddGuide();
    // The user confirmed: deletes the playlist (the engine stops its load
    // first), then asks to close. A failure shows its message and stays.
    Q_INVOKABLE void deletePlaylist();
    QCoro::Task<void> deleted();

Q_SIGNALS:
    // The playlist's copy taken again emits all three: what it is, what it
    // holds and when it was read, its refresh and offset settings.
    void playlistChanged();
    void contentsChanged();
    void playlistSettingsChanged();
    void accountChanged();
    void progressChanged();
    void deletingChanged();
    void closeRequested();
    // An error for the snack bar.
    void errorShown(const QString &message);

private:
    const i18n::Translations &texts() const;
    QCoro::Task<void> start();
    QCoro::Task<void> loadAccount();
    QCoro::Task<void> addedGuide(QString url);
    QCoro::Task<void> askToDelete();
    QCoro::Task<void> askForGuide();
    void takePlaylists();
    void showError(const QString &message);
    // Runs `request` on the engine once it is there, logging a failure.
    void send(const QString &what, std::function<QCoro::Task<void>(IptvService &)> request);

    QPointer<IptvController> m_controller;
    QString m_playlistId;
    std::optional<Playlist> m_playlist;
    IptvService *m_service = nullptr;
    GuideSourceRows *m_sources;
    GuideOffsetChoices *m_offsetChoices;
    std::unique_ptr<IptvLiveQuery<QList<EpgSource>>> m_sourcesQuery;
    std::unique_ptr<IptvRefreshProgressStream> m_progressStream;
    std::optional<RefreshProgress> m_progress;
    std::optional<XtreamAccount> m_account;
    std::optional<QString> m_accountError;
    bool m_accountLoading = false;
    bool m_deleting = false;
    QPointer<QQuickItem> m_view;
    LifeGuard m_life;
    LifeGuard m_accountLoads;
};

} // namespace zorvan
