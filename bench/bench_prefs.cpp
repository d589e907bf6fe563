// A durable preference write (cache change, serialising the whole store, a
// temporary file flushed to the device, atomic rename, folder flush, and the
// hop back to the event loop) next to a bare write + fsync + rename of the same
// bytes, for stores of 200 (a typical installation), 2,000 and 20,000 keys;
// opening such a store next to a plain parse of its bytes; plus a burst of
// writes sharing one file write, and a cached read.
#include "app/services/settings/preference_store.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

using namespace zorvan;

namespace {

// A store of `keys` keys of every kind; 200 is the size of a typical installation.
std::shared_ptr<PreferenceStore> typicalStore(const QString &path, int keys = 200)
{
    auto store = QCoro::waitFor(PreferenceStore::open(path));
    for (int i = 0; i < keys; ++i) {
        const QString key = QStringLiteral("setting_%1").arg(i);
        switch (i % 5) {
        case 0:
            store->setBool(key, i % 2);
            break;
        case 1:
            store->setInt(key, i * 37);
            break;
        case 2:
            store->setDouble(key, i * 0.25);
            break;
        case 3:
            store->setString(key, QStringLiteral("value of setting number %1").arg(i));
            break;
        default:
            store->setStringList(key, {QStringLiteral("a"), QStringLiteral("b%1").arg(i)});
        }
    }
    QCoro::waitFor(store->flush());
    return store;
}

void BM_DurablePreferenceWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = typicalStore(dir.path() + QStringLiteral("/prefs.json"), int(state.range(0)));
    qint64 i = 0;
    for (auto _ : state)
        QCoro::waitFor(store->setInt(QStringLiteral("setting_1"), ++i));
    state.counters["file_bytes"] = double(QFile(store->path()).size());
}
BENCHMARK(BM_DurablePreferenceWrite)
        ->ArgName("keys")
        ->Arg(200)
        ->Arg(2000)
        ->Arg(20000)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);

// folder 0: write, fsync, rename; folder 1: and flush the folder too, as the store does.
void BM_BareWriteFsyncRename(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = typicalStore(dir.path() + QStringLiteral("/prefs.json"), int(state.range(0)));
    QFile file(store->path());
    file.open(QIODevice::ReadOnly);
    const QByteArray content = file.readAll();
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray target = folder + "/bare.json";
    const QByteArray temp = target + ".tmp";
    const bool syncFolder = state.range(1) == 1;
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::write(fd, content.constData(), size_t(content.size())) != content.size())
            state.SkipWithError("write failed");
        ::fsync(fd);
        ::close(fd);
        ::rename(temp.constData(), target.constData());
        if (syncFolder) {
            const int dfd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
            ::fsync(dfd);
            ::close(dfd);
        }
    }
    state.counters["file_bytes"] = double(content.size());
}
BENCHMARK(BM_BareWriteFsyncRename)
        ->ArgNames({"keys", "folder"})
        ->ArgsProduct({{200, 2000, 20000}, {0, 1}})
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);

// Opening a store file: reading, checking and parsing it into the cache.
void BM_OpenStore(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/prefs.json");
    typicalStore(path, int(state.range(0)));
    for (auto _ : state) {
        auto store = QCoro::waitFor(PreferenceStore::open(path));
        benchmark::DoNotOptimize(store);
    }
}
BENCHMARK(BM_OpenStore)->ArgName("keys")->Arg(200)->Arg(2000)->Arg(20000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The yardstick: reading the same file and parsing it with plain nlohmann.
void BM_PlainReadAndParse(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/prefs.json");
    typicalStore(path, int(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        nlohmann::json doc = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_PlainReadAndParse)
        ->ArgName("keys")
        ->Arg(200)
        ->Arg(2000)
        ->Arg(20000)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);

void BM_BurstOfHundredWrites(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = typicalStore(dir.path() + QStringLiteral("/prefs.json"));
    qint64 i = 0;
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k)
            store->setInt(QStringLiteral("setting_%1").arg(k % 40 * 5 + 1), ++i);
        QCoro::waitFor(store->flush());
    }
}
BENCHMARK(BM_BurstOfHundredWrites)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_CachedRead(benchmark::State &state)
{
    QTemporaryDir dir;
    auto store = typicalStore(dir.path() + QStringLiteral("/prefs.json"));
    const QString key = QStringLiteral("setting_101");
    for (auto _ : state)
        benchmark::DoNotOptimize(store->getInt(key));
}
BENCHMARK(BM_CachedRead);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
