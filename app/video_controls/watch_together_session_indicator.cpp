/*
 * Feeds the indicator's properties straight from the provider, so session figures are read afresh
 * and not cached here. A provider change is passed on as two signals, after which bindings call
 * the getters again. The menu runs as a detached coroutine started by showSessionMenu, and
 * m_menuOpen stays set until the presenter's task ends. A life token tells that coroutine whether
 * the item still exists when it resumes.
 */
#include "app/video_controls/watch_together_session_indicator.h"

#include "app/i18n/translations.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/sheets/session_menu_sheet.h"
#include "app/video_controls/sheets/sheet_frame.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/widgets/sheets/overlay_sheet.h"

namespace zorvan {

QString sessionIndicatorSemanticValue(int participantCount, bool isHost, bool isSyncing,
                                      const i18n::Translations &texts)
{
    const i18n::TranslationsWatchTogether &t = *texts.watchTogether();
    QStringList parts{t.participants() + QStringLiteral(": ") + QString::number(participantCount)};
    if (isHost)
        parts << t.youAreHost();
    if (isSyncing)
        parts << t.syncing();
    return parts.join(QStringLiteral(", "));
}

namespace {

// The session menu as the controls' sheet, with its drag handle; completes when it has closed.
QCoro::Task<void> showSessionMenuSheet(QQuickItem *context, QString url, std::function<void(QQuickItem *)> configure)
{
    SheetShowOptions options;
    options.showDragHandle = true;
    co_await showSheetPage(context, std::move(url), options, std::move(configure));
}

} // namespace

WatchTogetherSessionIndicatorState::WatchTogetherSessionIndicatorState(QQuickItem *parent) : QQuickItem(parent) {}

WatchTogetherSessionIndicatorState::~WatchTogetherSessionIndicatorState()
{
    QObject::disconnect(m_providerConnection);
    // A suspended runSessionMenu sees its token dead from here on and leaves the members alone.
    m_life.end();
}

void WatchTogetherSessionIndicatorState::setProvider(WatchTogetherProvider *provider)
{
    if (m_provider == provider)
        return;
    // Dropped before the new connection is stored, or the former provider would go on triggering
    // this item's signals.
    QObject::disconnect(m_providerConnection);
    m_provider = provider;
    if (provider)
        m_providerConnection = connect(provider, &WatchTogetherProvider::changed, this,
                                       &WatchTogetherSessionIndicatorState::providerStateChanged);
    Q_EMIT providerChanged();
    // The new provider may already be in a session, so the session values are announced without
    // waiting for its next change.
    providerStateChanged();
}

void WatchTogetherSessionIndicatorState::providerStateChanged()
{
    Q_EMIT sessionChanged();
    Q_EMIT semanticValueChanged();
}

QObject *WatchTogetherSessionIndicatorState::texts() const
{
    return m_texts.data();
}

void WatchTogetherSessionIndicatorState::setTexts(QObject *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    Q_EMIT textsChanged();
    // An object of another type casts to null here, and semanticValue is then an empty string.
    setTranslations(qobject_cast<i18n::Translations *>(texts));
}

void WatchTogetherSessionIndicatorState::setTranslations(const i18n::Translations *texts)
{
    // Held as a plain pointer and not owned, so the translations must stay alive while they are
    // set here.
    m_translations = texts;
    Q_EMIT semanticValueChanged();
}

bool WatchTogetherSessionIndicatorState::inSession() const
{
    return m_provider && m_provider->session().has_value();
}

int WatchTogetherSessionIndicatorState::participantCount() const
{
    return m_provider ? int(m_provider->participants().size()) : 0;
}

bool WatchTogetherSessionIndicatorState::isHost() const
{
    return m_provider && m_provider->isHost();
}

bool WatchTogetherSessionIndicatorState::isSyncing() const
{
    return m_provider && m_provider->isSyncing();
}

QString WatchTogetherSessionIndicatorState::semanticValue() const
{
    if (!m_translations)
        return {};
    return sessionIndicatorSemanticValue(participantCount(), isHost(), isSyncing(), *m_translations);
}

void WatchTogetherSessionIndicatorState::showSessionMenu()
{
    if (m_menuOpen || !inSession())
        return;
    runDetached(runSessionMenu(), QStringLiteral("Opening the Watch Together session menu failed"));
}

QCoro::Task<void> WatchTogetherSessionIndicatorState::runSessionMenu()
{
    const LifeGuard::Token life = m_life.token();
    m_menuOpen = true;
    Q_EMIT menuOpenChanged();
    Q_EMIT menuOpened();
    // The lambda holds a guarded pointer and a copied flag instead of `this`, so a provider
    // destroyed before the page is ready arrives as null.
    QPointer<WatchTogetherProvider> provider = m_provider;
    const bool tv = m_tvMode;
    auto configure = [provider, tv](QQuickItem *page) {
        if (auto *sheet = qobject_cast<SessionMenuSheetState *>(page))
            sheet->setProvider(provider.data(), tv);
    };
    const QString url = QString::fromLatin1(sheetUrl);
    try {
        QCoro::Task<void> shown =
                m_presenter ? m_presenter(this, url, configure) : showSessionMenuSheet(this, url, configure);
        co_await shown;
    } catch (...) {
        // A failed opening also counts as closed, so that the menu can be opened again; the
        // exception then goes on to runDetached.
        if (life.alive()) {
            m_menuOpen = false;
            Q_EMIT menuOpenChanged();
            Q_EMIT menuClosed();
        }
        throw;
    }
    if (!life.alive())
        co_return;
    // Cleared before the signals, so a handler of either one can already call showSessionMenu
    // again.
    m_menuOpen = false;
    Q_EMIT menuOpenChanged();
    Q_EMIT menuClosed();
}

} // namespace zorvan
