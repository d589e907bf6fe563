/*
 * Loads the first characters of the items under the current choices and turns the scroll position
 * into the letter in view. A strategy chosen by the library's backend does the loading and decides
 * what a press means. A finished load replaces the characters and the helper together, emits
 * lettersChanged and then compares the letter in view with the last one announced; a new visible
 * index leads to the same comparison. A changed letter or a change of scrolling pushes inputs into
 * the bar and the handle. Their presses return through jumpToIndex, which offers the strategy a
 * prefix change or a scroll.
 */
#include "app/screens/libraries/tabs/library_browse_letters.h"

#include "app/media/items/media_hub.h"
#include "app/screens/libraries/library_browse_grouping.h"
#include "app/screens/libraries/tabs/library_browse_options.h"
#include "app/screens/libraries/tabs/library_browse_scroll.h"
#include "app/screens/libraries/tabs/library_tab_environment.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QPointer>
#include <QVariantMap>

namespace zorvan {

LibraryBrowseLetters::LibraryBrowseLetters(LibraryTabEnvironment &environment, const LibraryBrowseOptions &options,
                                           LibraryBrowseScroll &scroll, FocusNode *barFocus, Hooks hooks,
                                           QObject *parent)
    : QObject(parent), m_environment(environment), m_options(options), m_scroll(scroll), m_hooks(std::move(hooks))
{
    m_alphaJumpBar = std::make_unique<AlphaJumpBarState>(barFocus, nullptr);
    m_scrollHandle = std::make_unique<AlphaScrollHandleState>();
    // These connections form a chain: a new visible index runs refreshCurrentLetter, which emits
    // currentLetterChanged, which feeds the bar.
    connect(this, &LibraryBrowseLetters::currentLetterChanged, this, &LibraryBrowseLetters::updateBarInputs);
    connect(&m_scroll, &LibraryBrowseScroll::isScrollingChanged, this, &LibraryBrowseLetters::updateBarInputs);
    connect(&m_scroll, &LibraryBrowseScroll::visibleIndexChanged, this, &LibraryBrowseLetters::refreshCurrentLetter);
}

LibraryBrowseLetters::~LibraryBrowseLetters() = default;

QString LibraryBrowseLetters::currentLetter() const
{
    // Worked out afresh on each call; m_lastLetter is just the value last announced.
    return alphaLetterFor(m_scroll.visibleIndex());
}

std::shared_ptr<const LibraryAlphaBarStrategy> LibraryBrowseLetters::alphaStrategy() const
{
    if (!m_alphaStrategy) {
        // The library is copied into the getter, so the getter goes on describing the library it
        // was made for. After a library change forgetStrategy() must run, or this cached strategy
        // keeps answering.
        const MediaLibrary lib = m_hooks.library();
        LibraryTabEnvironment *env = &m_environment;
        PlexSectionBrowseGetter getter = [env, lib]() -> std::shared_ptr<PlexSectionBrowse> {
            // Checked when the getter runs, not when it is made. An id of spaces counts as
            // missing, since it is trimmed first.
            if (!lib.serverId || lib.serverId->trimmed().isEmpty())
                throw StateError(QStringLiteral("Plex library ") + lib.id + QStringLiteral(" is missing a serverId"));
            auto browse = env->plexSectionBrowse(*lib.serverId);
            if (!browse)
                throw NoClientAvailableException(QStringLiteral("No client available"));
            return browse;
        };
        m_alphaStrategy = LibraryAlphaBarStrategy::forBackend(lib.backend, lib.isShared, lib.id, std::move(getter));
    }
    return m_alphaStrategy;
}

bool LibraryBrowseLetters::shouldShowAlphaJumpBar() const
{
    const auto strategy = alphaStrategy();
    if (!strategy)
        return false;
    // Stays empty when no sort is selected, so the strategy can tell that from a real key.
    std::optional<QString> sortKey;
    if (const std::optional<MediaSort> &sort = m_options.selectedSort())
        sortKey = sort->key;
    return strategy->shouldShow(m_options.isFolders(), m_environment.isPhone(), int(m_firstCharacters.size()),
                                m_alphaPrefix, sortKey, m_hooks.count());
}

QString LibraryBrowseLetters::alphaLetterFor(int index) const
{
    const auto strategy = alphaStrategy();
    if (!strategy)
        return {};
    return strategy->currentLetter(index, m_alphaJumpHelper, m_alphaPrefix);
}

QVariantList LibraryBrowseLetters::alphaCharacters() const
{
    QVariantList list;
    for (const LibraryFirstCharacter &c : m_firstCharacters)
        list.append(QVariantMap{{QStringLiteral("title"), c.title}, {QStringLiteral("size"), c.size}});
    return list;
}

void LibraryBrowseLetters::jumpToIndex(int index)
{
    const auto strategy = alphaStrategy();
    if (!strategy)
        return;
    strategy->onLetterPressed(
            index, m_alphaJumpHelper, m_alphaPrefix,
            [this](std::optional<QString> prefix) { m_hooks.applyPrefix(std::move(prefix)); },
            [this](int target) { m_scroll.jumpToIndex(target); });
}

void LibraryBrowseLetters::clear()
{
    // The strategy stays, and no new load is begun here: an answer still on its way is dropped
    // only after beginLoad() or another load.
    m_alphaPrefix.reset();
    m_firstCharacters.clear();
    m_alphaJumpHelper = AlphaJumpHelper();
    Q_EMIT lettersChanged();
}

QCoro::Task<> LibraryBrowseLetters::loadFirstCharacters(std::optional<LifeGuard::Token> request)
{
    // A caller that passes a token has already begun the load. Beginning another here would
    // outdate that very token and its answer would be dropped.
    const LifeGuard::Token load = request ? *request : m_loads.begin();
    const QMap<QString, QString> filters = m_options.selectedFilters();
    const QString typeText = libraryGroupingTypeId(m_options.grouping());
    std::optional<int> typeId;
    if (!typeText.isEmpty())
        typeId = typeText.toInt();
    const auto strategy = alphaStrategy();
    if (!strategy)
        co_return;
    try {
        AlphaCharacters result = co_await strategy->loadCharacters(m_options.isTitleSortDescending(), filters, typeId);
        // The wait may outlast this object, so the token is asked before any member, the hooks
        // included, is touched.
        if (!load.alive() || !m_hooks.isMounted())
            co_return;
        m_firstCharacters = std::move(result.first);
        m_alphaJumpHelper = std::move(result.second);
        Q_EMIT lettersChanged();
    } catch (...) {
        // An outdated load that fails must not wipe the letters a newer one has brought.
        if (!load.alive() || !m_hooks.isMounted())
            co_return;
        appLogger(lcLibraries()).debug(QStringLiteral("First characters failed"), errorText(std::current_exception()));
        // A failure ends as an empty set of letters with a fresh helper; the exception goes no
        // further.
        m_firstCharacters.clear();
        m_alphaJumpHelper = AlphaJumpHelper();
        Q_EMIT lettersChanged();
    }
    // The helper may now give another letter for the same visible index.
    refreshCurrentLetter();
}

void LibraryBrowseLetters::refreshCurrentLetter()
{
    const QString letter = currentLetter();
    // Scrolling from item 40 to 41 within one letter stops here, so the bar is not fed for it.
    if (letter == m_lastLetter)
        return;
    m_lastLetter = letter;
    Q_EMIT currentLetterChanged();
}

void LibraryBrowseLetters::updateBarInputs()
{
    // The scroll's signals can still arrive after dropBars().
    if (!m_alphaJumpBar)
        return;
    const bool descending = m_options.isTitleSortDescending();
    const QString letter = currentLetter();
    // The handle is fed before the comparison below, because a change of scrolling alters no input
    // of the bar and would end there.
    if (m_scrollHandle && m_environment.isPhone()) {
        QPointer<LibraryBrowseLetters> handleOwner(this);
        m_scrollHandle->setInputs(m_firstCharacters, descending, letter, m_scroll.isScrolling(),
                                  [handleOwner](int index) {
                                      if (handleOwner)
                                          handleOwner->jumpToIndex(index);
                                  });
    }
    const AlphaJumpBarInputs &current = m_alphaJumpBar->inputs();
    // isSharedWith asks whether both lists use the same storage, which avoids comparing the
    // characters one by one. The onJump test lets the first call through even if the other inputs
    // equal the defaults.
    if (current.characters.isSharedWith(m_firstCharacters) && current.descending == descending
        && current.currentLetter == letter && current.onJump)
        return;
    QPointer<LibraryBrowseLetters> self(this);
    m_alphaJumpBar->setInputs({.characters = m_firstCharacters,
                               .onJump =
                                       [self](int index) {
                                           if (self)
                                               self->jumpToIndex(index);
                                       },
                               .descending = descending,
                               .currentLetter = letter,
                               .onNavigateLeft =
                                       [self] {
                                           if (self)
                                               self->m_hooks.leaveBar();
                                       },
                               .onBack =
                                       [self] {
                                           if (self)
                                               self->m_hooks.leaveBar();
                                       }});
}

void LibraryBrowseLetters::dropBars()
{
    // From here alphaBar() and scrollHandle() return null.
    m_alphaJumpBar.reset();
    m_scrollHandle.reset();
}

} // namespace zorvan
