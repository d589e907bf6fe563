#pragma once

#include "app/connection/jellyfin_connection.h"
#include "app/mixins/controller_disposer.h"
#include "app/mixins/screen_state.h"
#include "app/services/jellyfin/jellyfin_endpoint_discovery.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/dialogs/async_form_state.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

namespace i18n {
class Translations;
}

struct EditJellyfinConnectionScreenDependencies
{
    // The texts of the current locale.
    std::function<const i18n::Translations *()> texts;
    // Makes the transport of each probe; the platform's when empty.
    JellyfinEndpointDiscovery::TransportFactory makeTransport;
    // Stores the edited connection (the connection registry's upsert).
    std::function<QCoro::Task<void>(JellyfinConnection connection)> upsertConnection;
};

// The state of the screen that edits the addresses of a stored Jellyfin or
// Emby connection: the list is raced against the connection's server, and
// only a list that reaches that same server replaces the stored one (with
// the name the server reports now). Account, token and every other field
// stay. UI thread only.
class EditJellyfinConnectionScreenState
    : public QObject,
      public AsyncFormStateMixin<ControllerDisposerMixin<MountedSetStateMixin<ScreenState>, TextEditingController>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by JellyfinScreens with the application's services")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *urlsController READ urlsController CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged)
    Q_PROPERTY(QString urlsError READ urlsError NOTIFY urlsErrorChanged)

public:
    static constexpr char16_t urlsLabel[] = u"EditJellyfin:Urls";
    static constexpr char16_t saveLabel[] = u"EditJellyfin:Save";

    EditJellyfinConnectionScreenState(EditJellyfinConnectionScreenDependencies deps, JellyfinConnection connection,
                                      QObject *parent = nullptr);
    ~EditJellyfinConnectionScreenState() override;

    const JellyfinConnection &connection() const { return m_connection; }
    QString product() const;
    QString title() const;
    QString intro() const;
    TextEditingController *urlsController() const { return m_urlsController; }
    QString errorTextOrEmpty() const { return errorText().value_or(QString()); }
    QString urlsError() const { return m_urlsError.value_or(QString()); }

    Q_INVOKABLE void start() { mount(); }
    Q_INVOKABLE void stop() { unmount(); }
    // "Save".
    Q_INVOKABLE void save();
    QCoro::Task<void> runSave();

Q_SIGNALS:
    // Each rebuild tells these when their values differ.
    void busyChanged();
    void errorTextChanged();
    void urlsErrorChanged();
    // The edited connection was stored: the page closes with true.
    void finished(bool result);

protected:
    void markNeedsBuild() override { m_sections.notify(); }

private:
    QStringList enteredUrls() const;
    const i18n::Translations &texts() const;

    EditJellyfinConnectionScreenDependencies m_deps;
    JellyfinConnection m_connection;
    TextEditingController *m_urlsController;
    QVariantList busySection() const { return {busy()}; }
    QVariantList errorTextSection() const { return {errorTextOrEmpty()}; }
    QVariantList urlsErrorSection() const { return {urlsError()}; }
    NotifySections<EditJellyfinConnectionScreenState> m_sections{
            *this,
            {{&EditJellyfinConnectionScreenState::busySection, &EditJellyfinConnectionScreenState::busyChanged},
             {&EditJellyfinConnectionScreenState::errorTextSection,
              &EditJellyfinConnectionScreenState::errorTextChanged},
             {&EditJellyfinConnectionScreenState::urlsErrorSection,
              &EditJellyfinConnectionScreenState::urlsErrorChanged}}};
    std::optional<QString> m_urlsError;
};

} // namespace zorvan
