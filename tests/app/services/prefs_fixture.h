#pragma once

#include "app/composition/context/app_context.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace zorvan::test {

// An application context over a fresh data folder for each test.
class PrefsFixture : public ::testing::Test
{
protected:
    ~PrefsFixture() override { flushStore(); }
    // The credentials the services registered for log redaction go with the
    // test, so later cases in the same process log their texts unchanged.
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    // A new context over the same folder, as the next start of the
    // application finds it.
    void restart()
    {
        flushStore();
        m_context.reset();
        m_context = std::make_unique<AppContext>(m_root.paths());
    }

    AppContext &context() { return *m_context; }
    PreferenceServices &prefs() { return m_context->preferences(); }
    std::shared_ptr<SettingsService> settings() { return runTask(prefs().settings()); }
    std::shared_ptr<StorageService> storage() { return runTask(prefs().storage()); }

    void writeStoreFile(const QByteArray &bytes)
    {
        QFile file(prefs().recovery().storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray readStoreFile()
    {
        QFile file(prefs().recovery().storeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempDataRoot m_root;

private:
    // Lets writes nobody waited for land.
    void flushStore()
    {
        if (auto store = prefs().openedStore()) {
            try {
                runTask(store->flush());
            } catch (...) {}
        }
    }

    std::unique_ptr<AppContext> m_context = std::make_unique<AppContext>(m_root.paths());
};

} // namespace zorvan::test
