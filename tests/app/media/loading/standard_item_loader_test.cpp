/*
 * Checks how a simple list loader moves between loading, loaded and failed, with a page whose
 * fetch waits on a promise the test completes. Starting a load runs it up to that promise, so the
 * loading state can be looked at before the gate opens and the task is run to its end. One page
 * object serves all steps, because the point is what a later load leaves of an earlier one.
 */
#include "app/media/loading/standard_item_loader.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// An album page whose track list waits for the test to answer it.
class AlbumPage : public StandardItemLoader<QString>
{
public:
    explicit AlbumPage(const i18n::Translations &texts) : m_texts(texts) {}
    // Replaced by each fetch and null before the first, so it belongs to the newest load.
    std::shared_ptr<Promise<void>> gate;
    std::exception_ptr failure;
    QStringList answer;
    bool mounted = true;
    int rebuilds = 0;

protected:
    QCoro::Task<QList<QString>> fetchItems() override
    {
        gate = std::make_shared<Promise<void>>();
        // Keeps this load's own promise alive in case another fetch replaces gate while it waits.
        const auto held = gate;
        co_await held->future();
        // Failure and answer are read only once the gate has opened, so a test may set them until
        // then. A failure wins over an answer.
        if (failure)
            std::rethrow_exception(failure);
        QList<QString> list = answer;
        co_return list;
    }
    QString title() const override { return QStringLiteral("tracks"); }
    const i18n::Translations &loadTexts() const override { return m_texts; }
    bool isItemLoaderMounted() const override { return mounted; }
    void onItemsStateChanged() override { ++rebuilds; }

private:
    // A reference, so the locale settings it comes from must outlive the page.
    const i18n::Translations &m_texts;
};

TEST(StandardItemLoader, ShowsTheListOrTheLocalizedErrorAndKeepsTheLastGoodItems)
{
    i18n::LocaleSettings locale;
    AlbumPage page(locale.currentTranslations());
    EXPECT_EQ(AlbumPage::getLoadSuccessMessage(3), QStringLiteral("Loaded 3 items"));

    page.answer = {QStringLiteral("a"), QStringLiteral("b")};
    auto load = page.loadItems();
    EXPECT_TRUE(page.isLoading());
    page.gate->setValue();
    test::runTask(std::move(load));
    EXPECT_FALSE(page.isLoading());
    EXPECT_EQ(page.items(), page.answer);

    struct Case
    {
        MediaServerHttpErrorType type;
        const char *message;
    };
    for (const Case c : {Case{MediaServerHttpErrorType::receiveTimeout, "Connection timeout while loading tracks"},
                         Case{MediaServerHttpErrorType::connectionError, "Unable to connect to media server"},
                         Case{MediaServerHttpErrorType::unknown, "Unable to load tracks. Please try again."}}) {
        page.failure = std::make_exception_ptr(MediaServerHttpException(c.type, QStringLiteral("x")));
        auto failing = page.loadItems();
        // Starting a load clears the message of the failed one before it.
        EXPECT_EQ(page.errorMessage(), std::nullopt);
        page.gate->setValue();
        test::runTask(std::move(failing));
        EXPECT_EQ(page.errorMessage(), QString::fromLatin1(c.message));
        EXPECT_FALSE(page.isLoading());
        EXPECT_EQ(page.items().size(), 2) << "the last good list stays";
    }

    // A page closed during the load is left as it was.
    page.failure = nullptr;
    page.answer = {QStringLiteral("c")};
    auto late = page.loadItems();
    // Taken after the start, so the rebuild count covers only what the late answer would add.
    const int rebuilds = page.rebuilds;
    page.mounted = false;
    page.gate->setValue();
    test::runTask(std::move(late));
    EXPECT_EQ(page.rebuilds, rebuilds);
    EXPECT_EQ(page.items().size(), 2);
}

} // namespace
} // namespace zorvan
