/*
 * Builds the state of one library tab and wraps it in a handle through which the screen updates,
 * refreshes and focuses it. The screen's inputs are first converted to the widget struct the state
 * takes, both at creation and on each later update, so the two carry the same fields. A handle
 * owns its state, mounting it when constructed and unmounting it when destroyed.
 */
#include "app/screens/libraries/tabs/library_tab_handles.h"

#include "app/screens/libraries/tabs/library_browse_tab_handle.h"
#include "app/screens/libraries/tabs/library_recommended_tab.h"
#include "app/screens/libraries/tabs/paginated_card_grid_tab.h"

namespace zorvan {

namespace {

// Copies field by field, so an input added to LibraryTabInputs reaches these tabs only once it is
// also copied here.
BaseLibraryTab baseInputs(const LibraryTabInputs &inputs)
{
    BaseLibraryTab widget;
    widget.library = inputs.library;
    widget.onDataLoaded = inputs.onDataLoaded;
    widget.isActive = inputs.isActive;
    widget.suppressAutoFocus = inputs.suppressAutoFocus;
    widget.onBack = inputs.onBack;
    return widget;
}

LibraryRecommendedTab recommendedInputs(const LibraryTabInputs &inputs)
{
    LibraryRecommendedTab widget;
    // Assigns just the base part; the recommended tab's own field is still empty after this line.
    static_cast<BaseLibraryTab &>(widget) = baseInputs(inputs);
    // Up from the first hub goes where Back goes: the tab bar.
    widget.onNavigateUp = inputs.onBack;
    return widget;
}

class RecommendedTabHandle final : public LibraryTabHandle
{
public:
    RecommendedTabHandle(LibraryTabEnvironment &environment, const LibraryTabInputs &inputs)
        : m_state(std::make_unique<LibraryRecommendedTabState>(environment, recommendedInputs(inputs)))
    {
        // Mounting waits until the state is fully constructed, so virtual calls made from it reach
        // the derived overrides.
        m_state->mount();
    }
    // Runs before m_state is destroyed, so the state is still whole while it unmounts.
    ~RecommendedTabHandle() override { m_state->unmount(); }

    // The handle keeps ownership: the pointer is valid only as long as the handle lives.
    QObject *object() const override { return m_state.get(); }
    void updateInputs(const LibraryTabInputs &inputs) override
    {
        m_state->updateRecommendedWidget(recommendedInputs(inputs));
    }
    void refresh() override { m_state->refresh(); }
    void focusContentOrChrome() override { m_state->focusContentOrChrome(); }

private:
    std::unique_ptr<LibraryRecommendedTabState> m_state;
};

// The collections and playlists tabs: card grids over the base inputs.
template <typename State>
class CardGridTabHandle final : public LibraryTabHandle
{
public:
    CardGridTabHandle(LibraryTabEnvironment &environment, const LibraryTabInputs &inputs)
        : m_state(std::make_unique<State>(environment, baseInputs(inputs)))
    {
        m_state->mount();
    }
    ~CardGridTabHandle() override { m_state->unmount(); }

    QObject *object() const override { return m_state.get(); }
    void updateInputs(const LibraryTabInputs &inputs) override { m_state->updateWidget(baseInputs(inputs)); }
    void refresh() override { m_state->refresh(); }
    void focusContentOrChrome() override { m_state->focusContentOrChrome(); }

private:
    std::unique_ptr<State> m_state;
};

} // namespace

std::unique_ptr<LibraryTabHandle> makeLibraryTabHandle(LibraryTabEnvironment &environment, LibraryTabType type,
                                                       const LibraryTabInputs &inputs)
{
    // Without a default case, compilers can warn when a new tab type is not handled; the null
    // below is reached only by a value outside these four.
    switch (type) {
    case LibraryTabType::recommended:
        return std::make_unique<RecommendedTabHandle>(environment, inputs);
    case LibraryTabType::browse:
        return makeLibraryBrowseTabHandle(environment, inputs);
    case LibraryTabType::collections:
        return std::make_unique<CardGridTabHandle<LibraryCollectionsTabState>>(environment, inputs);
    case LibraryTabType::playlists:
        return std::make_unique<CardGridTabHandle<LibraryPlaylistsTabState>>(environment, inputs);
    }
    return nullptr;
}

} // namespace zorvan
