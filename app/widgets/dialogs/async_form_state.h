#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/controls/forms_log.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace zorvan {

// The text form of a failure that a form may show or log: the failure's text
// through displaySafeErrorText (app/utils/text/display_safe_error.h), so no token,
// PIN or header value of a request reaches the screen or the log.
QString formFailureText(const std::exception_ptr &failure);

// The shared behaviour of a form whose network steps run one at a time: a
// busy flag that disables the inputs while a step runs and an inline error
// text under the form. A screen's state stacks it over its mounted state
// (`AsyncFormStateMixin<MountedSetStateMixin<ScreenState>>`); every change
// goes through setState, so the host rebuilds. UI thread only.
template <typename Base>
class AsyncFormStateMixin : public Base
{
public:
    using Base::Base;

    // Maps a failure of an operation to the text shown under the form.
    using ErrorMapper = std::function<QString(const std::exception_ptr &)>;
    // Whether an operation may still change the screen.
    using ApplyTest = std::function<bool()>;

    bool busy() const { return m_busy; }
    const std::optional<QString> &errorText() const { return m_errorText; }

    // Clears the busy flag (only clearing is asked for by the forms).
    void setBusy(bool busy)
    {
        if (!this->isMounted() || m_busy == busy)
            return;
        this->setState([this, busy] { m_busy = busy; });
    }
    void setErrorText(std::optional<QString> text)
    {
        if (!this->isMounted() || m_errorText == text)
            return;
        this->setState([this, &text] { m_errorText = std::move(text); });
    }

    // Runs `operation` as the form's one running step: busy set and the error
    // cleared first, busy cleared in the end; a failure becomes the error text
    // given by `onError` and the answer false. Nothing runs (false) when the
    // screen is gone, `shouldApply` says no, or another step whose state may
    // still be applied is running (a warning is logged). True when the
    // operation completed. State changes happen only while the screen is
    // mounted and `shouldApply` allows them.
    QCoro::Task<bool> runAsync(std::function<QCoro::Task<void>()> operation, ErrorMapper onError,
                               ApplyTest shouldApply = {})
    {
        if (!this->isMounted() || (shouldApply && !shouldApply()))
            co_return false;
        for (const ApplyTest &running : m_running) {
            if (!running || running()) {
                appLogger(lcForms()).warning(
                        QStringLiteral("runAsync overlapped with an active run; ignoring this call"));
                co_return false;
            }
        }
        const LifeGuard::Token life = this->screenLife().token();
        const auto entry = m_running.insert(m_running.end(), shouldApply);
        const auto applies = [this, &shouldApply] { return this->isMounted() && (!shouldApply || shouldApply()); };
        if (applies())
            this->setState([this] {
                m_busy = true;
                m_errorText.reset();
            });
        std::exception_ptr failure;
        try {
            co_await operation();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!life.alive())
            co_return !failure;
        m_running.erase(entry);
        if (failure) {
            if (applies()) {
                QString text = onError(failure);
                this->setState([this, &text] {
                    m_errorText = std::move(text);
                    m_busy = false;
                });
            }
            co_return false;
        }
        if (applies() && m_busy)
            this->setState([this] { m_busy = false; });
        co_return true;
    }

private:
    bool m_busy = false;
    std::optional<QString> m_errorText;
    std::list<ApplyTest> m_running;
};

} // namespace zorvan
