#pragma once

#include "app/services/base_shared_preferences_service.h"
#include "app/services/credential_vault.h"
#include "app/services/prefs_recovery.h"
#include "app/services/settings_service.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zorvan::test {

// A fresh data folder and fresh preference singletons for each test.
class PrefsFixture : public ::testing::Test {
protected:
    PrefsFixture() { resetServices(); }
    ~PrefsFixture() override
    {
        // Let writes nobody waited for land before the folder goes away.
        if (auto store = BaseSharedPreferencesService::openedStoreOrNull()) {
            try {
                runTask(store->flush());
            } catch (...) {
            }
        }
        resetServices();
    }

    static void resetServices()
    {
        BaseSharedPreferencesService::resetForTesting();
        SettingsService::resetInstanceForTesting();
        CredentialVault::resetForTesting();
    }

    static void writeStoreFile(const QByteArray &bytes)
    {
        QFile file(PrefsRecovery::storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    static QByteArray readStoreFile()
    {
        QFile file(PrefsRecovery::storeFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static std::shared_ptr<SettingsService> settings() { return runTask(SettingsService::getInstance()); }

    TempDataRoot m_root;
};

} // namespace zorvan::test
