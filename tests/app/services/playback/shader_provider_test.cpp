// The application's shader presets over the settings store: the default
// preset, the custom presets and their files.

#include "app/services/playback/shader_asset_loader.h"
#include "app/services/playback/shader_service.h"
#include "app/services/settings/settings_keys.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace zorvan;
using namespace zorvan::test;

namespace {

// Each test gets a provider over the fixture's preference store and a loader on the same root
// paths. The provider is left uninitialized, so a test can fill the store first and then run
// initialize() itself.
class ShaderProviderTest : public PrefsFixture
{
protected:
    QString custom() const { return m_root.paths().supportDir() + QStringLiteral("/custom_shaders"); }

    // Replaces both keys the provider reads, the preset list first and then the default id.
    // Elements are passed on as raw JSON, so malformed ones reach the store too. The final
    // drainEvents() lets a provider that is already initialized react before the test looks at it.
    void store(const char *presetsJson, const QString &defaultId = QStringLiteral("none"))
    {
        std::vector<Json> list;
        for (const Json &element : Json::parse(presetsJson))
            list.push_back(element);
        runTask(settings()->write(SettingsCatalogue::customShaderPresets, std::move(list)));
        runTask(settings()->write(SettingsCatalogue::globalShaderPreset, defaultId));
        drainEvents();
    }
    // Compares as text, so an expectation on it also pins the key order inside a preset and the
    // order of the presets.
    QString storedPresets() { return fromStd(Json(settings()->read(SettingsCatalogue::customShaderPresets)).dump()); }

    // Every source has the same one-line content, so the extension in the name is what makes an
    // import accepted (.glsl, .GLSL) or refused (.txt).
    QString makeSource(const QString &name)
    {
        const QString path = m_root.paths().dataRoot() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("//!HOOK MAIN\n");
        return path;
    }

    // Must stay above the provider built on it: members are constructed in this order and
    // destroyed in reverse.
    ShaderAssetLoader assets{m_root.paths()};
    SettingsShaderProvider provider{prefs(), assets};
};

TEST_F(ShaderProviderTest, StartsWithTheBuiltInsAndReadsTheStoredPresets)
{
    EXPECT_FALSE(provider.isInitialized());
    EXPECT_EQ(provider.presets().size(), 20);
    EXPECT_EQ(provider.currentPreset(), ShaderPreset::off());

    // Two of the seven elements survive, custom_a.glsl and custom_B-2.GLSL, the latter showing
    // that an upper-case extension is accepted. The others are a built-in's id without a file
    // name, a file name that climbs out of the directory, a missing file name, a type other than
    // custom, and a custom entry carrying an anime4kConfig.
    store(R"([
        {"id":"custom_a.glsl","name":"A","type":"custom","fileName":"a.glsl"},
        {"id":"nvscaler","name":"x","type":"custom"},
        {"id":"custom_up.glsl","name":"Up","type":"custom","fileName":"../up.glsl"},
        {"id":"custom_none","name":"No file","type":"custom"},
        {"id":"custom_k.glsl","name":"K","type":"anime4k","fileName":"k.glsl"},
        {"id":"custom_m.glsl","name":"M","type":"custom","fileName":"m.glsl","anime4kConfig":{"quality":"hq"}},
        {"id":"custom_B-2.GLSL","name":"B","type":"custom","fileName":"B-2.GLSL"}
    ])",
          QStringLiteral("custom_B-2.GLSL"));
    // Attached after the store is filled, so the single signal counted below comes from
    // initialize().
    QSignalSpy presets(&provider, &SettingsShaderProvider::presetsChanged);
    runTask(provider.initialize());
    EXPECT_TRUE(provider.isInitialized());
    EXPECT_EQ(presets.count(), 1);
    // Only the custom presets with a managed file name, in their stored order, after the built-ins.
    ASSERT_EQ(provider.customPresets().size(), 2);
    EXPECT_EQ(provider.customPresets()[0].id, QStringLiteral("custom_a.glsl"));
    EXPECT_EQ(provider.customPresets()[1].id, QStringLiteral("custom_B-2.GLSL"));
    const QList<ShaderPreset> all = provider.presets();
    // 20 built-ins plus 2 custom presets: indices 0 to 19 are built in, 20 and 21 are custom.
    ASSERT_EQ(all.size(), 22);
    EXPECT_EQ(all[0], ShaderPreset::off());
    EXPECT_EQ(all[19].id, QStringLiteral("anime4k_hq_modeCA"));
    EXPECT_EQ(all[21].name, QStringLiteral("B"));
    EXPECT_EQ(provider.defaultPreset().id, QStringLiteral("custom_B-2.GLSL"));
    EXPECT_EQ(provider.currentPreset().id, QStringLiteral("custom_B-2.GLSL"));
    // The stored element that reused this id with the name "x" has not replaced the built-in.
    EXPECT_EQ(provider.findPresetById(QStringLiteral("nvscaler"))->name, QStringLiteral("NVScaler"));
    EXPECT_FALSE(provider.findPresetById(QStringLiteral("custom_up.glsl")));

    // An unknown default reads as Off; the dropped elements stay stored until the next save.
    store(R"([])", QStringLiteral("sepia"));
    // initialize() is not run again here: once initialized, the provider follows later writes to
    // the settings.
    EXPECT_EQ(provider.defaultPreset(), ShaderPreset::off());
    EXPECT_EQ(provider.presets().size(), 20);
}

TEST_F(ShaderProviderTest, TheCurrentPresetNotifiesOnAnotherIdAndFallsBackToTheDefaultOnAWrite)
{
    store(R"([])", QStringLiteral("nvscaler"));
    runTask(provider.initialize());
    QSignalSpy current(&provider, &SettingsShaderProvider::currentPresetChanged);
    // Same id as the current preset but another name: the id alone decides whether a change is
    // announced.
    provider.setCurrentPreset(ShaderPreset{.id = QStringLiteral("nvscaler"), .name = QStringLiteral("other")});
    EXPECT_EQ(current.count(), 0);
    provider.setCurrentPreset(*ShaderPreset::fromId(QStringLiteral("anime4k_fast_modeA")));
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(provider.defaultPreset().id, QStringLiteral("nvscaler"));
    // A per-title choice lasts until either key is written.
    store(R"([])", QStringLiteral("nvscaler"));
    // The values just written equal those already stored, so it is the write itself, not a
    // different value, that ends the per-title choice.
    EXPECT_EQ(provider.currentPreset().id, QStringLiteral("nvscaler"));

    // Unlike setCurrentPreset(), this stores the id, so the default moves along with the current
    // preset.
    runTask(provider.setPreset(*ShaderPreset::fromId(QStringLiteral("artcnn_c4f16_ds"))));
    EXPECT_EQ(settings()->read(SettingsCatalogue::globalShaderPreset), QStringLiteral("artcnn_c4f16_ds"));
    EXPECT_EQ(provider.defaultPreset().id, QStringLiteral("artcnn_c4f16_ds"));
    EXPECT_EQ(provider.currentPreset().id, QStringLiteral("artcnn_c4f16_ds"));

    provider.dispose();
    current.clear();
    // The current preset is artcnn_c4f16_ds, so Off would be a change of id and would notify if
    // the provider had not been disposed.
    provider.setCurrentPreset(ShaderPreset::off());
    EXPECT_EQ(current.count(), 0);
}

TEST_F(ShaderProviderTest, ImportsAndDeletesCustomShadersWithTheirFiles)
{
    runTask(provider.initialize());
    const ShaderPreset first =
            runTask(provider.importCustomShader(makeSource(QStringLiteral("crt.glsl")), QStringLiteral("crt")));
    const ShaderPreset second = runTask(
            provider.importCustomShader(makeSource(QStringLiteral("Film Grain.GLSL")), QStringLiteral("Film Grain")));
    drainEvents();
    ASSERT_TRUE(first.fileName);
    // The id is derived from the managed file name, not from the display name, in the same form as
    // the ids stored by the first test.
    EXPECT_EQ(first.id, QStringLiteral("custom_") + *first.fileName);
    EXPECT_EQ(first.type, ShaderPresetType::custom);
    // The four-argument arg() fills all the places in one pass, so a percent sign in a file name
    // is not taken for another place marker.
    EXPECT_EQ(storedPresets(),
              QStringLiteral(R"([{"id":"%1","name":"crt","type":"custom","fileName":"%2"},)"
                             R"({"id":"%3","name":"Film Grain","type":"custom","fileName":"%4"}])")
                      .arg(first.id, *first.fileName, second.id, *second.fileName));
    EXPECT_EQ(provider.presets().size(), 22);
    EXPECT_EQ(QDir(custom()).entryList(QDir::Files).size(), 2);

    // A refused import adds nothing.
    EXPECT_THROW(runTask(provider.importCustomShader(makeSource(QStringLiteral("notes.txt")), QStringLiteral("n"))),
                 ArgumentError);
    EXPECT_EQ(provider.customPresets().size(), 2);

    // Deleting the default custom preset: its file goes, "none" is stored, both presets are Off.
    runTask(provider.setPreset(second));
    drainEvents();
    EXPECT_EQ(provider.defaultPreset(), second);
    // The deleted preset is both default and current here, so the deletion has to reset the stored
    // id as well as remove the list entry and the file.
    runTask(provider.deleteCustomShader(second));
    drainEvents();
    EXPECT_EQ(settings()->read(SettingsCatalogue::globalShaderPreset), QStringLiteral("none"));
    EXPECT_EQ(provider.defaultPreset(), ShaderPreset::off());
    EXPECT_EQ(provider.currentPreset(), ShaderPreset::off());
    // The first import's file is still there: a deletion removes the file of the preset it was
    // given and leaves the rest of the directory.
    EXPECT_EQ(QDir(custom()).entryList(QDir::Files), QStringList{*first.fileName});
    EXPECT_EQ(provider.presets().size(), 21);

    // Deleting one that is neither leaves the default alone.
    runTask(provider.setPreset(*ShaderPreset::fromId(QStringLiteral("nvscaler"))));
    runTask(provider.deleteCustomShader(first));
    drainEvents();
    // The default is a built-in now, so the reset to "none" seen above must not happen.
    EXPECT_EQ(settings()->read(SettingsCatalogue::globalShaderPreset), QStringLiteral("nvscaler"));
    EXPECT_EQ(storedPresets(), QStringLiteral("[]"));
    EXPECT_TRUE(QDir(custom()).entryList(QDir::Files).isEmpty());
}

} // namespace
