#include "app/screens/libraries/content_state_builder.h"

#include "app/utils/enum_names.h"

namespace zorvan {

ContentState contentStateFor(bool isLoading, const QString &errorMessage, int itemCount)
{
    if (itemCount > 0)
        return ContentState::content;
    if (isLoading)
        return ContentState::loading;
    if (!errorMessage.isEmpty())
        return ContentState::error;
    return ContentState::empty;
}

QString ContentStateBuilderState::contentStateName() const
{
    return enumName(contentState());
}

} // namespace zorvan
