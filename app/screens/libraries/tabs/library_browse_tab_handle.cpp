/*
 * Adapts the browse tab's state to the handle interface through which the libraries screen drives
 * a tab. The screen's inputs are turned into the tab's own widget struct at creation and again on
 * each update, and the other calls are forwarded to the state, which the handle owns.
 */
#include "app/screens/libraries/tabs/library_browse_tab_handle.h"

#include "app/screens/libraries/tabs/library_browse_tab.h"

namespace zorvan {

namespace {

// Copies field by field, so an input not listed here keeps its default and never reaches the tab,
// neither at creation nor on an update.
LibraryBrowseTab browseInputs(const LibraryTabInputs &inputs)
{
    LibraryBrowseTab widget;
    widget.library = inputs.library;
    widget.onDataLoaded = inputs.onDataLoaded;
    widget.isActive = inputs.isActive;
    widget.suppressAutoFocus = inputs.suppressAutoFocus;
    widget.onBack = inputs.onBack;
    widget.supportsFolders = inputs.supportsFolders;
    widget.onResetOuterScroll = inputs.onResetOuterScroll;
    widget.onFiltersActiveChanged = inputs.onFiltersActiveChanged;
    return widget;
}

class LibraryBrowseTabHandle final : public LibraryTabHandle
{
public:
    LibraryBrowseTabHandle(LibraryTabEnvironment &environment, const LibraryTabInputs &inputs)
        : m_state(std::make_unique<LibraryBrowseTabState>(environment, browseInputs(inputs)))
    {
        m_state->mount();
    }
    // Unmounts while the state is still whole: m_state is destroyed only after this body has run.
    ~LibraryBrowseTabHandle() override { m_state->unmount(); }

    QObject *object() const override { return m_state.get(); }
    void updateInputs(const LibraryTabInputs &inputs) override { m_state->updateBrowseWidget(browseInputs(inputs)); }
    void refresh() override { m_state->refresh(); }
    void focusContentOrChrome() override { m_state->focusContentOrChrome(); }
    void focusChipsBar() override { m_state->focusChipsBar(); }
    void showBrowseOptionsSheet() override { m_state->options()->showBrowseOptionsSheet(); }

private:
    std::unique_ptr<LibraryBrowseTabState> m_state;
};

} // namespace

std::unique_ptr<LibraryTabHandle> makeLibraryBrowseTabHandle(LibraryTabEnvironment &environment,
                                                             const LibraryTabInputs &inputs)
{
    return std::make_unique<LibraryBrowseTabHandle>(environment, inputs);
}

} // namespace zorvan
