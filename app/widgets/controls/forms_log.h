#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The shared form behaviour: overlapping runs of a form's steps.
Q_DECLARE_LOGGING_CATEGORY(lcForms)

} // namespace zorvan
