#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/async/life_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class IptvRefreshStream;

// The state of the screen that adds an IPTV playlist (an Xtream Codes login
// or an M3U link) or edits one (AddPlaylistScreen.qml draws it). It checks
// the required fields, lets the engine check the input, saves it and follows
// the first load; once loaded the playlist becomes the chosen Live TV source
// and the screen asks to close. A playlist this screen made whose first load
// failed is deleted again when the user leaves. UI thread only.
class AddPlaylistScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IptvScreens")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString server READ server WRITE setServer NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString playlistUrl READ playlistUrl WRITE setPlaylistUrl NOTIFY fieldsChanged)
    Q_PROPERTY(QString guideUrl READ guideUrl WRITE setGuideUrl NOTIFY fieldsChanged)
    // The kind selector: Xtream Codes, else M3U playlist.
    Q_PROPERTY(bool xtream READ isXtream WRITE setXtream NOTIFY kindChanged)
    Q_PROPERTY(bool editing READ isEditing CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(QString loadingTitle READ loadingTitle NOTIFY fieldsChanged)
    Q_PROPERTY(bool showsReloadNote READ showsReloadNote NOTIFY kindChanged)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY kindChanged)
    Q_PROPERTY(QString playlistUrlLabel READ playlistUrlLabel NOTIFY kindChanged)
    Q_PROPERTY(QString guideUrlLabel READ guideUrlLabel CONSTANT)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY busyChanged)

public:
    enum class Step { form, loading };
    Q_ENUM(Step)

    // Edits `playlistId`, or adds a playlist without one.
    AddPlaylistScreenState(IptvController &controller, std::optional<QString> playlistId, QObject *parent = nullptr);
    // Leaves, when the view did not say so first.
    ~AddPlaylistScreenState() override;

    QString name() const { return m_name; }
    QString server() const { return m_server; }
    QString username() const { return m_username; }
    QString password() const { return m_password; }
    QString playlistUrl() const { return m_playlistUrl; }
    QString guideUrl() const { return m_guideUrl; }
    void setName(const QString &value) { setField(m_name, value); }
    void setServer(const QString &value) { setField(m_server, value); }
    void setUsername(const QString &value) { setField(m_username, value); }
    void setPassword(const QString &value) { setField(m_password, value); }
    void setPlaylistUrl(const QString &value) { setField(m_playlistUrl, value); }
    void setGuideUrl(const QString &value) { setField(m_guideUrl, value); }
    PlaylistKind kind() const { return m_kind; }
    bool isXtream() const { return m_kind == PlaylistKind::xtream; }
    void setXtream(bool xtream);

    bool isEditing() const { return m_playlistId.has_value(); }
    QString title() const;
    Step step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    QString error() const { return m_error.value_or(QString()); }
    QString progressText() const;
    QString loadingTitle() const;
    // The saved secret may stay blank: editing, and the kind is the stored one.
    bool keepsSecret() const;
    bool showsReloadNote() const;
    QString passwordLabel() const;
    QString playlistUrlLabel() const;
    QString guideUrlLabel() const;
    QString buttonText() const;
    // A playlist this screen made whose first load has not succeeded.
    const std::optional<QString> &createdId() const { return m_createdId; }

    // The message of the first required field left blank, or none.
    std::optional<QString> missingField() const;
    // What the engine is handed for the fields as they are.
    PlaylistInput input() const;

    // Checks, saves and starts the first load (nothing while busy).
    Q_INVOKABLE void submit();
    QCoro::Task<void> submitted();
    // Lets the load go on in the engine and closes.
    Q_INVOKABLE void continueInBackground();
    // The screen goes (popped): a made playlist whose first load failed is
    // deleted; answers that come later are dropped. Once.
    Q_INVOKABLE void leave();

Q_SIGNALS:
    void fieldsChanged();
    void kindChanged();
    void stepChanged();
    void busyChanged();
    void errorChanged();
    void progressChanged();
    // Back to the first screen of the navigator the screen was pushed on.
    void closeRequested();

private:
    const i18n::Translations &texts() const;
    // `label`, with "(leave blank to keep the saved one)" while it keeps the saved secret.
    QString keptLabel(const QString &label) const;
    void setField(QString &field, const QString &value);
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    void setStep(Step step);
    void follow(const QString &playlistId);
    void takeProgress(const RefreshProgress &progress, const QString &playlistId);
    QCoro::Task<void> prefill();
    QCoro::Task<void> selectAndClose(QString playlistId);

    QPointer<IptvController> m_controller;
    std::optional<QString> m_playlistId;
    QString m_name;
    QString m_server;
    QString m_username;
    QString m_password;
    QString m_playlistUrl;
    QString m_guideUrl;
    PlaylistKind m_kind = PlaylistKind::xtream;
    std::optional<PlaylistKind> m_storedKind;
    Step m_step = Step::form;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<RefreshProgress> m_progress;
    std::optional<QString> m_createdId;
    std::unique_ptr<IptvRefreshStream> m_load;
    bool m_left = false;
    LifeGuard m_life;
};

} // namespace zorvan
