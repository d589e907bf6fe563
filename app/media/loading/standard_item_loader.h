#pragma once

#include "app/media/error_message_utils.h"
#include "app/media/media_log.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The one-shot load of a short list (the album and artist pages) with its
// loading and error state: the items of the last good load stay while a new
// one runs and when it fails. The host fetches the list, names what it loads
// (for the error text), gives its texts and rebuilds in onItemsStateChanged().
// UI thread only.
template <typename T>
class StandardItemLoader
{
public:
    StandardItemLoader() = default;
    virtual ~StandardItemLoader() { m_life.end(); }
    StandardItemLoader(const StandardItemLoader &) = delete;
    StandardItemLoader &operator=(const StandardItemLoader &) = delete;

    const QList<T> &items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    static QString getLoadSuccessMessage(qsizetype count) { return QStringLiteral("Loaded %1 items").arg(count); }

    // Loads the list; a failure becomes the localized error text. Never throws.
    QCoro::Task<void> loadItems()
    {
        const LifeGuard::Token life = m_life.token();
        if (isItemLoaderMounted()) {
            m_isLoading = true;
            m_errorMessage.reset();
            onItemsStateChanged();
        }
        try {
            QList<T> items = co_await fetchItems();
            const qsizetype count = items.size();
            if (life.alive() && isItemLoaderMounted()) {
                m_items = std::move(items);
                m_isLoading = false;
                onItemsStateChanged();
            }
            appLogger(lcMedia()).debug(getLoadSuccessMessage(count));
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (!life.alive())
                co_return;
            const QString message = localizedLoadErrorMessage(loadTexts(), error, QString(), title());
            if (isItemLoaderMounted()) {
                m_errorMessage = message;
                m_isLoading = false;
                onItemsStateChanged();
            }
        }
    }

protected:
    virtual QCoro::Task<QList<T>> fetchItems() = 0;
    // What is loaded, named in the error text.
    virtual QString title() const = 0;
    virtual const i18n::Translations &loadTexts() const = 0;
    virtual bool isItemLoaderMounted() const { return true; }
    virtual void onItemsStateChanged() {}

private:
    QList<T> m_items;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    LifeGuard m_life;
};

} // namespace zorvan
