/*
 * Picks one of four display states from a loading flag, an error text and an item count. The
 * item's three input signals are chained to the state's own signal, so bindings read the state
 * again after each input change; nothing is cached.
 */
#include "app/screens/libraries/content_state_builder.h"

namespace zorvan {

ContentState contentStateFor(bool isLoading, const QString &errorMessage, int itemCount)
{
    // The order of the tests is the priority: 5 items with an error give content, 0 items with an
    // error while loading give loading.
    if (itemCount > 0)
        return ContentState::content;
    if (isLoading)
        return ContentState::loading;
    if (!errorMessage.isEmpty())
        return ContentState::error;
    return ContentState::empty;
}

ContentStateBuilderState::ContentStateBuilderState(QQuickItem *parent) : QQuickItem(parent)
{
    connect(this, &ContentStateBuilderState::isLoadingChanged, this, &ContentStateBuilderState::contentStateChanged);
    connect(this, &ContentStateBuilderState::errorMessageChanged, this, &ContentStateBuilderState::contentStateChanged);
    connect(this, &ContentStateBuilderState::itemCountChanged, this, &ContentStateBuilderState::contentStateChanged);
}

ContentState ContentStateBuilderState::contentState() const
{
    return contentStateFor(m_isLoading, m_errorMessage, m_itemCount);
}

} // namespace zorvan
