#pragma once

#include "app/screens/libraries/libraries_screen.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>

namespace zorvan {

class AppContext;
class ContextLibraryTabEnvironment;
class ContextMediaCardEnvironment;
class HiddenLibrariesProvider;
class LibrariesProvider;
class LibraryTabEnvironment;
class ProviderExtensions;
class ServerClientLookup;

// The libraries page's environment in the running application: the profile
// session's libraries and hidden-libraries providers (either may be absent:
// no libraries, nothing hidden), the context's texts, settings, clients and
// storage, and the page's view for frames, input mode and sheets. It also
// makes the page's tabs (`tabFactory`) over one tab environment, made when
// the first tab is. The view is set once it exists. UI thread only.
class ContextLibrariesScreenEnvironment final : public LibrariesScreenEnvironment
{
    Q_OBJECT
public:
    ContextLibrariesScreenEnvironment(AppContext &context, LibrariesProvider *libraries,
                                      HiddenLibrariesProvider *hiddenLibraries, QObject *parent = nullptr);
    ~ContextLibrariesScreenEnvironment() override;

    void setView(QQuickItem *view) { m_view = view; }
    QQuickItem *view() const { return m_view.data(); }
    // The main screen's side rail takes the focus (set by the body that holds the page).
    std::function<void()> onFocusSidebar;

    // Makes the tab states the page asks for.
    LibraryTabFactory tabFactory();

    const i18n::Translations &texts() const override;
    QList<MediaLibrary> libraries() const override;
    bool librariesLoading() const override;
    QSet<QString> hiddenLibraryKeys() const override;
    QCoro::Task<void> hiddenLibrariesReady() override;
    QCoro::Task<void> hideLibrary(QString key) override;
    QCoro::Task<void> unhideLibrary(QString key) override;
    QCoro::Task<std::shared_ptr<StorageService>> storage() override;
    bool hasClientForServer(const QString &serverId) const override;
    bool isKeyboardMode() const override;
    void addPostFrameCallback(std::function<void()> callback) override;
    bool usesSideNavigation() const override;
    bool isTv() const override;
    bool isMobile() const override;
    bool groupLibrariesByServer() const override;
    void focusSidebar() override;
    GamepadService *gamepad() const override;
    void showLibraryManagementSheet(std::function<void()> onOrderChanged,
                                    std::function<void(MediaLibrary)> onToggleVisibility) override;

private:
    class ViewFrames;
    LibraryTabEnvironment &tabEnvironment();

    AppContext &m_context;
    QPointer<LibrariesProvider> m_libraries;
    QPointer<HiddenLibrariesProvider> m_hidden;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<ViewFrames> m_frames;
    std::unique_ptr<ServerClientLookup> m_lookup;
    std::unique_ptr<ProviderExtensions> m_clients;
    std::unique_ptr<ContextMediaCardEnvironment> m_cards;
    std::unique_ptr<ContextLibraryTabEnvironment> m_tabs;
};

} // namespace zorvan
