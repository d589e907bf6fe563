#pragma once

#include "app/i18n/translations.h"
#include "app/media/error_message_utils.h"
#include "app/media/events/library_refresh_notifier.h"
#include "app/media/items/media_hub.h"
#include "app/mixins/screen_state.h"
#include "app/mixins/tab_hooks.h"
#include "app/screens/libraries/tabs/library_tab_environment.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/base_notifier.h"
#include "app/utils/material_icons.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace zorvan {

// The inputs the libraries screen gives every tab.
struct BaseLibraryTab
{
    MediaLibrary library;
    // Run after the frame in which the tab's first data became visible.
    std::function<void()> onDataLoaded;
    // This tab is the screen's current tab.
    bool isActive = false;
    // The screen's tab bar holds the focus: the tab never takes it by itself.
    bool suppressAutoFocus = false;
    // Moves the focus to the screen's tab bar.
    std::function<void()> onBack;
};

// The part of every library tab that QML sees: the loading flag, the error
// text and the change signal the tab's state emits on each rebuild. Each
// rebuild also tells the loading flag, the error, the active flag and the
// empty state that differ, each on its own signal.
class LibraryTabObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoadingNow NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isActive READ isActiveNow NOTIFY isActiveChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyChanged)
    Q_PROPERTY(int emptyIcon READ emptyIconCode NOTIFY emptyChanged)

public:
    explicit LibraryTabObject(QObject *parent = nullptr) : QObject(parent)
    {
        connect(this, &LibraryTabObject::stateChanged, this, [this] { m_sections.notify(); });
    }

    virtual bool isLoadingNow() const = 0;
    virtual QString errorMessageText() const = 0;
    bool hasError() const { return !errorMessageText().isEmpty(); }
    virtual bool isActiveNow() const = 0;
    virtual QString emptyMessage() const = 0;
    int emptyIconCode() const { return int(emptyIconGlyph().codePoint); }
    virtual IconGlyph emptyIconGlyph() const = 0;
    // The retry of the error state: the tab loads again.
    Q_INVOKABLE virtual void retryLoad() = 0;

Q_SIGNALS:
    void stateChanged();
    // Only when the section's values differ from those last told (the first
    // rebuild tells every section).
    void isLoadingChanged();
    void errorMessageChanged();
    void isActiveChanged();
    void emptyChanged();

private:
    QVariantList isLoadingSection() const { return {isLoadingNow()}; }
    QVariantList errorMessageSection() const { return {errorMessageText()}; }
    QVariantList isActiveSection() const { return {isActiveNow()}; }
    QVariantList emptySection() const { return {emptyMessage(), emptyIconCode()}; }

    NotifySections<LibraryTabObject> m_sections{
            *this,
            {{&LibraryTabObject::isLoadingSection, &LibraryTabObject::isLoadingChanged},
             {&LibraryTabObject::errorMessageSection, &LibraryTabObject::errorMessageChanged},
             {&LibraryTabObject::isActiveSection, &LibraryTabObject::isActiveChanged},
             {&LibraryTabObject::emptySection, &LibraryTabObject::emptyChanged}}};
};

// The state every library tab builds on: the library it shows, the loaded
// items with the loading and error state, the load generation that drops the
// results of overtaken loads, and the focus hand-over between the tab's
// content and the screen's tab bar. A tab supplies loadItems, focusFirstItem,
// the subject of its load errors and its empty text and icon. The tab stays
// alive while another tab is shown. UI thread only.
template <typename T>
class BaseLibraryTabState : public LibraryTabObject, public MountedSetStateMixin<ScreenState>, public Refreshable
{
public:
    using ItemLoader = std::function<QCoro::Task<QList<T>>()>;

    BaseLibraryTabState(LibraryTabEnvironment &environment, BaseLibraryTab widget)
        : m_environment(environment), m_widget(std::move(widget))
    {}

    const BaseLibraryTab &widget() const { return m_widget; }
    const MediaLibrary &library() const { return m_widget.library; }
    LibraryTabEnvironment &environment() const { return m_environment; }
    const i18n::Translations &texts() const { return m_environment.texts(); }

    const QList<T> &items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    bool itemsLoaded() const { return m_itemsLoaded; }
    bool contentFocusRequested() const { return m_contentFocusRequested; }
    bool emptyFocusRequested() const { return m_emptyFocusRequested; }

    // The screen hands the tab its inputs again; a new library reloads it.
    void updateWidget(BaseLibraryTab widget)
    {
        BaseLibraryTab old = std::exchange(m_widget, std::move(widget));
        didUpdateWidget(old);
    }

    // A load takes a request and the library's key at its start and touches
    // state after a wait only while both are still current.
    LifeGuard::Token beginLibraryLoad() { return m_loads.begin(); }
    void invalidateLibraryLoad() { m_loads.supersede(); }
    // The newest load as it stands, for work that belongs to it.
    LifeGuard::Token currentLibraryLoad() const { return m_loads.current(); }
    // A member call: after a wait, check `load.alive()` before calling it.
    bool isCurrentLibraryLoad(const LifeGuard::Token &load, const QString &libraryKey) const
    {
        return load.alive() && this->isMounted() && libraryKey == library().globalKey();
    }

    // One generation-guarded load of the items: loading shown, the list
    // awaited and stored, then the automatic focus and the data-loaded call;
    // a failure shows the localized error while nothing is loaded.
    QCoro::Task<> runLoadTransaction(ItemLoader loader)
    {
        if (!this->isMounted())
            co_return;
        const LifeGuard::Token load = beginLibraryLoad();
        const QString key = library().globalKey();
        this->setState([this] {
            m_isLoading = true;
            m_errorMessage.reset();
            m_items = {};
        });
        std::exception_ptr failure;
        try {
            QList<T> loaded = co_await loader();
            if (!load.alive() || !isCurrentLibraryLoad(load, key))
                co_return;
            this->setState([this, &loaded] {
                m_items = std::move(loaded);
                m_isLoading = false;
                m_itemsLoaded = true;
            });
            tryFocus();
            afterFrameIfCurrent(load, key, [this] {
                if (m_widget.onDataLoaded)
                    m_widget.onDataLoaded();
            });
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!load.alive() || !isCurrentLibraryLoad(load, key))
            co_return;
        const QString text = localizedLoadErrorMessage(texts(), failure, QString(), errorContext());
        if (!isCurrentLibraryLoad(load, key))
            co_return;
        this->setState([this, &text] {
            m_errorMessage = text;
            m_isLoading = false;
        });
    }

    // For loaders that fill the items themselves.
    void markItemsLoaded()
    {
        m_itemsLoaded = true;
        tryFocus();
        afterFrame([this] {
            if (m_widget.onDataLoaded)
                m_widget.onDataLoaded();
        });
    }

    virtual bool hasFocusableContent() const { return !m_items.isEmpty(); }
    // Nothing to focus: the focus goes back to the tab bar.
    virtual void focusEmptyState()
    {
        if (m_widget.onBack)
            m_widget.onBack();
    }
    // The screen puts the focus into the tab. While the tab still loads the
    // focus stays where it is (the screen's tab bar would hold it and keep
    // the content from taking it), and the load's end gives it to the content
    // or the empty state as the automatic focus does.
    virtual void focusContentOrChrome()
    {
        if (m_isLoading && !m_errorMessage) {
            m_contentFocusRequested = false;
            m_emptyFocusRequested = false;
            return;
        }
        if (m_items.isEmpty()) {
            focusEmptyState();
            return;
        }
        focusContent();
    }

    // The automatic focus after a load: keyboard mode, the active tab, once
    // per library, never while the tab bar holds the focus.
    virtual void tryFocus()
    {
        if (m_widget.suppressAutoFocus || !m_environment.isKeyboardMode() || !m_widget.isActive || !m_itemsLoaded)
            return;
        const LifeGuard::Token load = m_loads.current();
        const QString key = library().globalKey();
        if (!m_items.isEmpty()) {
            m_emptyFocusRequested = false;
            if (m_contentFocusRequested)
                return;
            m_contentFocusRequested = true;
            afterFrameIfCurrent(load, key, [this] { focusContent(); });
            return;
        }
        if (m_emptyFocusRequested)
            return;
        m_emptyFocusRequested = true;
        afterFrameIfCurrent(load, key, [this] { focusEmptyState(); });
    }

    void refresh() override { runDetached(loadItems(), QStringLiteral("Library tab refresh failed")); }
    void retryLoad() override { refresh(); }

    // Reloads the tab.
    virtual QCoro::Task<> loadItems() = 0;
    virtual void focusFirstItem() = 0;
    // The subject named in the tab's load-error texts.
    virtual QString errorContext() const = 0;

    // QML's view of the state.
    bool isLoadingNow() const override { return m_isLoading; }
    QString errorMessageText() const override { return m_errorMessage.value_or(QString()); }
    bool isActiveNow() const override { return m_widget.isActive; }

protected:
    // The content's own focus step (the first item by default; card grids
    // focus their first cell only with a total above 0).
    virtual void focusContent() { focusFirstItem(); }
    // The refresh stream the tab follows, when it follows one.
    virtual std::optional<LibraryRefreshType> refreshStream() const { return std::nullopt; }

    void initState() override
    {
        MountedSetStateMixin<ScreenState>::initState();
        runDetached(loadItems(), QStringLiteral("Library tab load failed"));
        if (const auto stream = refreshStream()) {
            auto reload = [this] {
                if (this->isMounted())
                    runDetached(loadItems(), QStringLiteral("Library tab reload failed"));
            };
            auto &notifier = m_environment.libraryRefreshNotifier();
            m_refreshSubscription = *stream == LibraryRefreshType::collections ? notifier.listenCollections(reload)
                                                                               : notifier.listenPlaylists(reload);
        }
    }
    void dispose() override
    {
        invalidateLibraryLoad();
        m_refreshSubscription.cancel();
        MountedSetStateMixin<ScreenState>::dispose();
    }
    void markNeedsBuild() override { Q_EMIT stateChanged(); }

    // The input update: a new library drops every running load, the focus
    // marks and the items and loads again; becoming active tries the focus.
    virtual void didUpdateWidget(const BaseLibraryTab &old)
    {
        if (old.library.globalKey() != library().globalKey() && this->isMounted()) {
            invalidateLibraryLoad();
            this->setState([this] {
                m_contentFocusRequested = false;
                m_emptyFocusRequested = false;
                m_itemsLoaded = false;
                m_items = {};
                m_isLoading = true;
                m_errorMessage.reset();
            });
            reloadForNewLibrary();
        }
        if (!old.isActive && m_widget.isActive)
            tryFocus();
        else if (old.isActive != m_widget.isActive)
            markNeedsBuild();
    }
    virtual void reloadForNewLibrary() { runDetached(loadItems(), QStringLiteral("Library tab load failed")); }

    // Post-frame work while the state is mounted, or while the load is current.
    void afterFrame(std::function<void()> fn)
    {
        const LifeGuard::Token life = this->screenLife().token();
        m_environment.addPostFrameCallback([this, life, fn = std::move(fn)] {
            if (life.alive() && this->isMounted())
                fn();
        });
    }
    void afterFrameIfCurrent(const LifeGuard::Token &load, const QString &key, std::function<void()> fn)
    {
        // The token first: a gone tab's members, its type included, are not touched.
        m_environment.addPostFrameCallback([this, load, key, fn = std::move(fn)] {
            if (load.alive() && isCurrentLibraryLoad(load, key))
                fn();
        });
    }

    // For tabs that keep their own list state (the browse tab, the card grids).
    void setItemsField(QList<T> items) { m_items = std::move(items); }
    void setLoadingField(bool loading) { m_isLoading = loading; }
    void setErrorField(std::optional<QString> error) { m_errorMessage = std::move(error); }
    void setItemsLoadedField(bool loaded) { m_itemsLoaded = loaded; }
    void setContentFocusRequested(bool requested) { m_contentFocusRequested = requested; }

private:
    LibraryTabEnvironment &m_environment;
    BaseLibraryTab m_widget;
    QList<T> m_items;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    NotifierSubscription m_refreshSubscription;
    LifeGuard m_loads;
    bool m_itemsLoaded = false;
    bool m_contentFocusRequested = false;
    bool m_emptyFocusRequested = false;
};

} // namespace zorvan
