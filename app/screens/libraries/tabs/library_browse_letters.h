#pragma once

#include "app/screens/libraries/alpha_jump_bar.h"
#include "app/screens/libraries/alpha_jump_helper.h"
#include "app/screens/libraries/library_alpha_bar_strategy.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FocusNode;
class LibraryBrowseOptions;
class LibraryBrowseScroll;
class LibraryTabEnvironment;
struct MediaLibrary;

// The browse tab's letters: the first characters of the items under the
// current choices, the strategy of the library's backend (Plex scrolls to a
// letter, Jellyfin and Emby filter by a name prefix), the letter of the item
// in view and the letter column and phone scroll handle fed from them.
// LibraryBrowseTabContent.qml reads it as the tab's `letters`. UI thread only.
class LibraryBrowseLetters : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    Q_PROPERTY(QString currentLetter READ currentLetter NOTIFY currentLetterChanged)
    // The letter column's own state.
    Q_PROPERTY(zorvan::AlphaJumpBarState *alphaBar READ alphaBar CONSTANT)
    // The phones' drag handle, shown while the grid scrolls.
    Q_PROPERTY(zorvan::AlphaScrollHandleState *scrollHandle READ scrollHandle CONSTANT)

public:
    // What the letters read of the tab and ask of it.
    struct Hooks
    {
        std::function<const MediaLibrary &()> library;
        std::function<bool()> isMounted;
        // The number of cells.
        std::function<int()> count;
        // A Jellyfin or Emby letter: the items load again under this prefix (none: all).
        std::function<void(std::optional<QString>)> applyPrefix;
        // Left or Back on the letter column.
        std::function<void()> leaveBar;
    };

    // `barFocus` is the letter column's focus node; the choices and the
    // scroll are the tab's, and outlive the letters.
    LibraryBrowseLetters(LibraryTabEnvironment &environment, const LibraryBrowseOptions &options,
                         LibraryBrowseScroll &scroll, FocusNode *barFocus, Hooks hooks, QObject *parent = nullptr);
    ~LibraryBrowseLetters() override;

    const QList<LibraryFirstCharacter> &firstCharacters() const { return m_firstCharacters; }
    const AlphaJumpHelper &alphaJumpHelper() const { return m_alphaJumpHelper; }
    const std::optional<QString> &alphaPrefix() const { return m_alphaPrefix; }
    AlphaJumpBarState *alphaBar() const { return m_alphaJumpBar.get(); }
    AlphaScrollHandleState *scrollHandle() const { return m_scrollHandle.get(); }
    QString currentLetter() const;
    bool shouldShowAlphaJumpBar() const;
    QString alphaLetterFor(int index) const;
    Q_INVOKABLE QVariantList alphaCharacters() const;
    Q_INVOKABLE void jumpToIndex(int index);

    // Forgets the letters and the prefix (a full reload).
    void clear();
    void setPrefix(std::optional<QString> prefix) { m_alphaPrefix = std::move(prefix); }
    // The library changed: its strategy is made again when next asked.
    void forgetStrategy() { m_alphaStrategy.reset(); }
    // A new load of the letters; an older one's answer is dropped.
    LifeGuard::Token beginLoad() { return m_loads.begin(); }
    // Loads the letters under the current choices (as `request`, else as a new load).
    QCoro::Task<> loadFirstCharacters(std::optional<LifeGuard::Token> request = std::nullopt);
    // Tells QML when the letter of the visible index changed.
    void refreshCurrentLetter();
    // Hands the letters, the sort direction, the letter in view and the
    // scrolling to the bar and the handle.
    void updateBarInputs();
    // The tab went away.
    void dropBars();

Q_SIGNALS:
    void currentLetterChanged();
    // The letters or the helper were replaced.
    void lettersChanged();

private:
    std::shared_ptr<const LibraryAlphaBarStrategy> alphaStrategy() const;

    LibraryTabEnvironment &m_environment;
    const LibraryBrowseOptions &m_options;
    LibraryBrowseScroll &m_scroll;
    Hooks m_hooks;
    QList<LibraryFirstCharacter> m_firstCharacters;
    AlphaJumpHelper m_alphaJumpHelper;
    mutable std::shared_ptr<const LibraryAlphaBarStrategy> m_alphaStrategy;
    std::optional<QString> m_alphaPrefix;
    LifeGuard m_loads; // a newer load of the letters drops an older one's answer
    QString m_lastLetter;
    std::unique_ptr<AlphaJumpBarState> m_alphaJumpBar;
    std::unique_ptr<AlphaScrollHandleState> m_scrollHandle;
};

} // namespace zorvan
