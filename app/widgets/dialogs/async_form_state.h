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
#include <type_traits>
#include <utility>

namespace zorvan {

// The text form of a failure that a form may show or log: the failure's text
// through displaySafeErrorText (app/utils/text/display_safe_error.h), so no token,
// PIN or header value of a request reaches the screen or the log.
QString formFailureText(const std::exception_ptr &failure);

namespace detail {
// What runAsync answers for an operation whose task gives T: the result, or
// none when the call was ignored or the operation failed; for an operation
// without a result, whether it completed.
template <typename T>
struct FormRunAnswer
{
    using type = std::optional<T>;
};
template <>
struct FormRunAnswer<void>
{
    using type = bool;
};
} // namespace detail

// The shared behaviour of a form whose network steps run one at a time: a
// busy flag that disables the inputs while a step runs and an inline error
// text under the form (FormInlineError.qml draws it). A screen's state stacks
// it over its mounted state (`AsyncFormStateMixin<MountedSetStateMixin<ScreenState>>`);
// every change goes through setState, so the host rebuilds. UI thread only.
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

    // Clears the busy flag while the running step waits for the user (a
    // Quick Connect code is shown) or once it is cancelled; the step's own end
    // clears it again, which then changes nothing. The flag goes up only when
    // a step starts: setBusy(true) changes nothing.
    void setBusy(bool busy)
    {
        if (busy || !this->isMounted() || !m_busy)
            return;
        this->setState([this] { m_busy = false; });
    }
    // Shows `text` under the form (none hides it); the same text again does
    // not rebuild.
    void setErrorText(std::optional<QString> text)
    {
        if (!this->isMounted() || m_errorText == text)
            return;
        this->setState([this, &text] { m_errorText = std::move(text); });
    }

    // Runs `operation` (a callable giving a QCoro::Task<T>) as the form's one
    // running step and answers its result, or none (false for a step without
    // a result) when the step did not run or failed.
    //
    // Nothing runs when the screen is gone or `shouldApplyState` says no, nor
    // while another step that may still change the screen is running: that
    // call logs "runAsync overlapped with an active run; ignoring this call".
    // A step whose screen went or whose `shouldApplyState` says no no longer
    // holds up the next one, and its end changes nothing. Otherwise busy goes
    // up and the error is cleared when the step starts; a failure becomes the
    // error text `errorToText` gives for it; busy comes down at the end. When
    // `errorToText` itself throws, busy still comes down and its failure is
    // passed on. The answer reaches the caller even when the screen has gone:
    // the caller checks the screen before it navigates.
    template <typename Operation>
    auto runAsync(Operation operation, ErrorMapper errorToText, ApplyTest shouldApplyState = {})
            -> QCoro::Task<typename detail::FormRunAnswer<typename std::invoke_result_t<Operation &>::value_type>::type>
    {
        using T = typename std::invoke_result_t<Operation &>::value_type;
        using Answer = typename detail::FormRunAnswer<T>::type;

        if (!this->isMounted() || (shouldApplyState && !shouldApplyState()))
            co_return Answer{};
        for (const Run &active : m_runs) {
            if (mayApply(active)) {
                appLogger(lcForms()).warning(
                        QStringLiteral("runAsync overlapped with an active run; ignoring this call"));
                co_return Answer{};
            }
        }
        const LifeGuard::Token life = this->screenLife().token();
        const auto run = m_runs.insert(m_runs.end(), Run{std::move(shouldApplyState)});
        this->setState([this] {
            m_busy = true;
            m_errorText.reset();
        });

        std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await operation();
                result = true;
            } else {
                result = co_await operation();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        // The state itself is gone: nothing of it may be touched.
        if (!life.alive()) {
            if constexpr (std::is_void_v<T>)
                co_return result.has_value();
            else
                co_return Answer(std::move(result));
        }

        if (failure) {
            std::optional<QString> text;
            std::exception_ptr mappingFailure;
            if (mayApply(*run)) {
                try {
                    text = errorToText(failure);
                } catch (...) {
                    mappingFailure = std::current_exception();
                }
            }
            const bool applies = mayApply(*run);
            m_runs.erase(run);
            if (applies && (text || m_busy)) {
                this->setState([this, &text] {
                    if (text)
                        m_errorText = std::move(text);
                    m_busy = false;
                });
            }
            if (mappingFailure)
                std::rethrow_exception(mappingFailure);
            co_return Answer{};
        }

        const bool applies = mayApply(*run);
        m_runs.erase(run);
        if (applies && m_busy)
            this->setState([this] { m_busy = false; });
        if constexpr (std::is_void_v<T>)
            co_return true;
        else
            co_return Answer(std::move(result));
    }

private:
    // One runAsync call in flight.
    struct Run
    {
        ApplyTest shouldApplyState;
    };
    // Whether `run` may still change the screen.
    bool mayApply(const Run &run) const
    {
        return this->isMounted() && (!run.shouldApplyState || run.shouldApplyState());
    }

    bool m_busy = false;
    std::optional<QString> m_errorText;
    std::list<Run> m_runs;
};

} // namespace zorvan
