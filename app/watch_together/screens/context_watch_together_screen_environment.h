/*
 * Ties the watch-together page to the application by implementing the interface that the page and
 * its lobby call for data, dialogs and room operations. Calls that wait return tasks, the others
 * answer at once. The application context is held by plain reference and has to outlive this
 * object, while the provider and the view are held by QPointer and may vanish earlier. The view
 * arrives through setView() after construction, so until then there is none.
 */
#pragma once

#include "app/utils/async/life_guard.h"
#include "app/watch_together/screens/watch_together_screen.h"

#include <QPointer>
#include <QQuickItem>

namespace zorvan {

class AppContext;
class WatchTogetherProvider;

// The watch-together page's surroundings in the running application: the
// context's active profile, settings and texts, the profile session's
// provider (gone with its session: the page then sees no room and its
// operations fail), the page's dialogs and snack bars, the player launch.
class ContextWatchTogetherScreenEnvironment final : public WatchTogetherScreenEnvironment
{
    Q_OBJECT

public:
    ContextWatchTogetherScreenEnvironment(AppContext &app, WatchTogetherProvider *provider, QObject *parent = nullptr);
    ~ContextWatchTogetherScreenEnvironment() override;

    // The inline assignment converts to a QObject pointer, which needs the full QQuickItem type; a
    // forward declaration would not do here.
    void setView(QQuickItem *view) override { m_view = view; }

    std::optional<QString> activeProfileId() const override;
    std::optional<QString> activeProfileDisplayName() const override;
    std::shared_ptr<SettingsService> settings() const override;
    const i18n::Translations &texts() const override;
    // Task arguments are taken by value: a coroutine then keeps its own copies while suspended,
    // where a reference to a caller's temporary would dangle.
    QCoro::Task<QString> createSession(ControlMode controlMode, std::optional<QString> displayName,
                                       WatchTogetherRelayEndpoint endpoint) override;
    QCoro::Task<void> joinSession(QString code, std::optional<QString> displayName,
                                  WatchTogetherRelayEndpoint endpoint) override;
    QCoro::Task<void> enterRoom(QString code, ControlMode controlMode, std::optional<QString> displayName,
                                WatchTogetherRelayEndpoint endpoint) override;
    QCoro::Task<bool> checkHealth(QUrl healthUri) override;
    QCoro::Task<std::optional<ControlMode>> showControlModeDialog() override;
    QCoro::Task<std::optional<QString>> showJoinSessionDialog() override;
    QCoro::Task<std::optional<QString>> showRenameRoomDialog(RecentRoom room) override;
    QCoro::Task<std::optional<QString>> showRoomActions(RecentRoom room) override;
    void showErrorSnackBar(const QString &message) override;

    std::optional<WatchSession> session() const override;
    QList<Participant> participants() const override;
    bool hasCurrentPlayback() const override;
    QCoro::Task<void> leaveSession() override;
    QCoro::Task<bool> confirmLeave(bool isHost) override;
    QCoro::Task<bool> navigateToCurrentPlayback(QString ratingKey, QString serverId,
                                                std::function<void()> onBeforeNavigate) override;
    void markCurrentPlaybackHandled(const QString &ratingKey, const QString &serverId) override;
    void copyToClipboard(const QString &text) override;
    void showSnackBar(const QString &message) override;

private:
    // Const, so that const readers such as session() can call it; a const QPointer still gives
    // access to a non-const object.
    WatchTogetherProvider &provider() const;

    AppContext &m_app;
    // Becomes null by itself when the provider is destroyed, so it can change between two turns of
    // the event loop.
    QPointer<WatchTogetherProvider> m_provider;
    QPointer<QQuickItem> m_view;
    // Declared last and so destroyed first, before the pointers above it.
    LifeGuard m_life;
};

} // namespace zorvan
