#include "app/widgets/dialogs/async_form_state.h"

#include "app/utils/text/display_safe_error.h"

namespace zorvan {

Q_LOGGING_CATEGORY(lcForms, "zorvan.forms")

QString formFailureText(const std::exception_ptr &failure)
{
    return displaySafeErrorText(failure);
}

} // namespace zorvan
