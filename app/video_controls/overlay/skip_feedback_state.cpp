#include "app/video_controls/overlay/skip_feedback_state.h"

#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/touch_trackers.h"

namespace zorvan {

SkipFeedbackState::SkipFeedbackState(VazeDerazOruveredState &controls) : QObject(&controls), m_controls(controls) {}

SkipFeedbackState::~SkipFeedbackState() = default;

void SkipFeedbackState::dispose()
{
    m_holdTimer.stop();
    m_fadeTimer.stop();
}

void SkipFeedbackState::registerSkip(bool forward, int secondsShown)
{
    if (m_visible && m_forward == forward)
        m_seconds += secondsShown;
    else
        m_seconds = secondsShown;
    show(forward);
}

void SkipFeedbackState::show(bool forward)
{
    if (!m_controls.isMounted())
        return;
    m_holdTimer.stop();
    m_fadeTimer.stop();
    m_controls.setState([&] {
        m_forward = forward;
        m_visible = true;
        m_opacity = 1.0;
    });
    m_holdTimer.start(holdMs, [this] {
        if (!m_controls.isMounted())
            return;
        m_controls.setState([this] { m_opacity = 0.0; });
        m_fadeTimer.start(fadeMs, [this] {
            m_controls.setStateIfMounted([this] {
                m_visible = false;
                m_seconds = 0;
            });
        });
    });
}

void SkipFeedbackState::dismiss()
{
    m_holdTimer.stop();
    m_fadeTimer.stop();
    if (!m_visible && m_seconds == 0)
        return;
    m_visible = false;
    m_opacity = 0.0;
    m_seconds = 0;
    m_controls.setStateIfMounted({});
}

QString SkipFeedbackState::label() const
{
    i18n::TranslationProvider *texts = m_controls.texts();
    const QString suffix = texts ? texts->current()->settings()->secondsShort() : QStringLiteral("s");
    return formatSkipFeedbackLabel(m_seconds, suffix);
}

} // namespace zorvan
