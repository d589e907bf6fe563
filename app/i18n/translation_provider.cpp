/*
 * Keeps the table QML reads in step with the current locale: a switch starts a detached load, and
 * the result is handed down if that locale is still the current one when the load ends.
 */
#include "app/i18n/translation_provider.h"

#include "app/i18n/locale_settings.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/qml_singletons.h"

namespace zorvan::i18n {

QCoro::Task<void> TranslationProvider::followSwitch()
{
    const AppLocale locale = m_settings.currentLocale();
    co_await m_life.guard(m_settings.loadLocale(locale));
    if (m_settings.currentLocale() != locale)
        co_return; // a later switch takes over
    if (Translations *table = m_settings.translations(locale))
        handDown(table);
}

TranslationProvider::TranslationProvider(LocaleSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_current(&settings.currentTranslations())
{
    m_settings.setProvider(this);
}

TranslationProvider::~TranslationProvider()
{
    // A newer provider may have registered since; clearing the slot then would cut that one off
    // from switches.
    if (m_settings.provider() == this)
        m_settings.setProvider(nullptr);
}

TranslationProvider *TranslationProvider::create(QQmlEngine *, QJSEngine *engine)
{
    return QmlSingletons::take<TranslationProvider>(engine);
}

void TranslationProvider::localeSwitched()
{
    runDetached(followSwitch(), QStringLiteral("TranslationProvider: failed to load the locale's texts"));
}

void TranslationProvider::handDown(Translations *table)
{
    // Switching away and back can end on the same table; staying silent spares QML a needless
    // refresh.
    if (table == m_current)
        return;
    m_current = table;
    Q_EMIT currentChanged();
}

} // namespace zorvan::i18n
