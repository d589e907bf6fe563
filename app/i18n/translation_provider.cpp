#include "app/i18n/translation_provider.h"

#include "app/i18n/locale_settings.h"
#include "app/utils/app_logger.h"

#include <QJSEngine>
#include <QPointer>

#include <exception>

namespace zorvan::i18n {

namespace {

QCoro::Task<void> followSwitch(QPointer<TranslationProvider> provider, LocaleSettings *settings,
                               std::function<void(Translations *)> handDown)
{
    try {
        const AppLocale locale = settings->currentLocale();
        co_await settings->loadLocale(locale);
        if (!provider || settings->currentLocale() != locale)
            co_return; // gone, or a later switch takes over
        if (Translations *table = settings->translations(locale))
            handDown(table);
    } catch (const std::exception &e) {
        appLogger().warning(QStringLiteral("TranslationProvider: failed to load the locale's texts"),
                            QString::fromUtf8(e.what()));
    }
}

} // namespace

TranslationProvider::TranslationProvider(LocaleSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_current(&settings.currentTranslations())
{
    m_settings.setProvider(this);
}

TranslationProvider::~TranslationProvider()
{
    if (m_settings.provider() == this)
        m_settings.setProvider(nullptr);
}

TranslationProvider &TranslationProvider::instance()
{
    static TranslationProvider provider(LocaleSettings::instance());
    return provider;
}

TranslationProvider *TranslationProvider::create(QQmlEngine *, QJSEngine *)
{
    TranslationProvider *provider = &instance();
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

void TranslationProvider::localeSwitched()
{
    QPointer<TranslationProvider> self(this);
    followSwitch(self, &m_settings, [self](Translations *table) {
        if (self)
            self->handDown(table);
    });
}

void TranslationProvider::handDown(Translations *table)
{
    if (table == m_current)
        return;
    m_current = table;
    Q_EMIT currentChanged();
}

} // namespace zorvan::i18n
