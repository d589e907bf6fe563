/*
 * Exercises PreferenceStore from outside: through its typed getters and setters, through the bytes
 * and mode of its file, and through the free functions that parse and serialise those bytes. The
 * fixture gives each test a temporary folder, and most tests follow one path: open a store, change
 * it, wait with runTask, then look at the cache, the file or a freshly opened store. A set shows
 * in the cache at once, while its file write is known to be done only after the returned task or a
 * flush has been awaited. The last two tests work as a pair of processes, where one writes until
 * the other kills it.
 */
#include "app/services/settings/preference_store.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class PreferenceStoreTest : public ::testing::Test
{
protected:
    // The store file does not exist until a test or the store writes it, so open() normally begins
    // from nothing.
    QString path() const { return m_root.path() + QStringLiteral("/prefs.json"); }
    QString legacyPath() const { return m_root.path() + QStringLiteral("/legacy.json"); }
    // The legacy path goes along on every call, but its file is there only in the test that writes
    // it. Each call builds a new store from disk, which is how the tests tell saved values from
    // cached ones.
    std::shared_ptr<PreferenceStore> open() { return runTask(PreferenceStore::open(path(), legacyPath())); }
    // ASSERT_TRUE returns from the function it stands in, so it needs a void function and ends
    // this helper, not the calling test.
    void writeFile(const QString &p, const QByteArray &bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    QByteArray readFile(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    test::TempDataRoot m_root;
};

TEST_F(PreferenceStoreTest, KeepsTypesAndKeyOrderAcrossReopen)
{
    {
        auto store = open();
        store->setString(QStringLiteral("b"), QStringLiteral("text"));
        store->setInt(QStringLiteral("a"), 3);
        store->setDouble(QStringLiteral("c"), 3.0);
        store->setBool(QStringLiteral("d"), true);
        // The set changes the cache in the same turn, before the write lands.
        EXPECT_EQ(store->getInt(QStringLiteral("a")), 3);
        // Only this last write is awaited, yet the reopened store below must hold b, a, c and d as
        // well. Waiting for a write therefore also covers the sets made before it.
        runTask(store->setStringList(QStringLiteral("e"), {QStringLiteral("x"), QStringLiteral("y")}));
    }
    auto store = open();
    // The migration marker stands first because opening puts it in before the test adds its keys,
    // even with no legacy file present. The rest follow in order of first insertion, not
    // alphabetically: b precedes a.
    EXPECT_EQ(store->keys(),
              (QStringList{QStringLiteral("quilby_legacy_prefs_migrated_v1"), QStringLiteral("b"), QStringLiteral("a"),
                           QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")}));
    EXPECT_EQ(store->getInt(QStringLiteral("a")), 3);
    EXPECT_EQ(store->getDouble(QStringLiteral("c")), 3.0);
    // An int and a double of equal value stay distinct types, with no conversion in either
    // direction. The file carries the difference, since 3 is written as 3 and 3.0 as 3.0; dropping
    // the fraction would turn c into an int on the next open.
    EXPECT_THROW(store->getDouble(QStringLiteral("a")), PreferenceTypeError);
    EXPECT_THROW(store->getInt(QStringLiteral("c")), PreferenceTypeError);
    EXPECT_EQ(store->getStringList(QStringLiteral("e")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(store->getString(QStringLiteral("missing")), std::nullopt);
    EXPECT_TRUE(readFile(path()).contains("\"c\":3.0"));

    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type bits that st_mode also
    // holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PreferenceStoreTest, OpeningRestrictsTheStoreToItsOwnerButNeverThroughALink)
{
    // Uses lstat, which reports on a link itself and does not follow it. A failed call gives -1,
    // which equals no real mode.
    const auto modeOf = [](const QString &p) {
        struct stat st
        {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // A store an earlier build left readable by others.
    writeFile(path(), R"({"a":1})");
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    // Opening alone must tighten 0644 to 0600; no value is set here.
    EXPECT_EQ(open()->getInt(QStringLiteral("a")), 1);
    EXPECT_EQ(modeOf(path()), 0600);

    // A link planted at the store path: its target keeps its mode.
    const QString target = m_root.path() + QStringLiteral("/elsewhere.json");
    writeFile(target, R"({"b":2})");
    ::chmod(QFile::encodeName(target).constData(), 0644);
    // The name has to be free first, because QFile::link does not replace an existing file.
    QFile::remove(path());
    ASSERT_TRUE(QFile::link(target, path()));
    open();
    // The mode is read at the target's own path. A chmod through the link would have changed it to
    // 0600.
    EXPECT_EQ(modeOf(target), 0644);
}

TEST_F(PreferenceStoreTest, RemovalAndReload)
{
    auto store = open();
    runTask(store->setString(QStringLiteral("k"), QStringLiteral("v")));
    runTask(store->remove(QStringLiteral("k")));
    EXPECT_FALSE(store->containsKey(QStringLiteral("k")));
    // The key is searched with its quotes, so a k inside another key or value cannot match.
    EXPECT_FALSE(readFile(path()).contains("\"k\""));

    writeFile(path(), R"({"other":1})");
    runTask(store->reload());
    // Reload replaces the whole cache with what the file holds. The migration marker goes too, as
    // the rewritten file lacks it.
    EXPECT_EQ(store->keys(), QStringList{QStringLiteral("other")});

    // A file that no longer parses leaves the cache as it was.
    writeFile(path(), "{broken");
    EXPECT_THROW(runTask(store->reload()), PreferenceStoreError);
    EXPECT_EQ(store->getInt(QStringLiteral("other")), 1);
}

TEST_F(PreferenceStoreTest, RefusesNonFiniteNumbersWithoutTouchingTheCache)
{
    auto store = open();
    // The call and the wait sit in one expression, so the error may come from either. NaN has no
    // form in JSON and must be refused before it reaches the file.
    EXPECT_THROW(runTask(store->setDouble(QStringLiteral("x"), std::nan(""))), ArgumentError);
    EXPECT_FALSE(store->containsKey(QStringLiteral("x")));
}

TEST_F(PreferenceStoreTest, AFailedWriteReachesTheWaiterAndTheNextWriteRetries)
{
    const QString folder = m_root.path() + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Opened without a legacy path, in a folder of its own that can be taken away while the store
    // lives.
    auto store = runTask(PreferenceStore::open(folder + QStringLiteral("/p.json")));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // With the folder gone the write has nowhere to go, and the error has to reach whoever awaits
    // this set.
    EXPECT_THROW(runTask(store->setInt(QStringLiteral("n"), 1)), PreferenceStoreError);
    // A failed single set keeps its new value in the cache, unlike a failed setAll, which is
    // rolled back.
    EXPECT_EQ(store->getInt(QStringLiteral("n")), 1);
    ASSERT_TRUE(QDir().mkpath(folder));
    // No set is made after the failure, so this flush has to remember by itself that n was not
    // saved.
    runTask(store->flush());
    EXPECT_TRUE(readFile(folder + QStringLiteral("/p.json")).contains("\"n\":1"));
}

TEST_F(PreferenceStoreTest, OrderSurvivesManyRemovals)
{
    auto store = open();
    // Starts from the keys present after opening, so the marker is counted without being named.
    QStringList expected = store->keys();
    for (int i = 0; i < 300; ++i)
        store->setInt(QStringLiteral("k%1").arg(i), i);
    // Removing most keys drops their places; the rest keep their order.
    for (int i = 0; i < 300; ++i) {
        // Keeps the multiples of 7 from 0 to 294, which is 43 keys, and removes the other 257.
        // That is enough removal to show whether freed places disturb the order of the rest.
        if (i % 7 != 0)
            store->remove(QStringLiteral("k%1").arg(i));
        else
            expected << QStringLiteral("k%1").arg(i);
    }
    store->setInt(QStringLiteral("k7"), -7); // kept key: same place
    store->setInt(QStringLiteral("k8"), 8); // removed key: back at the end
    store->setInt(QStringLiteral("new"), 1);
    expected << QStringLiteral("k8") << QStringLiteral("new");
    runTask(store->flush());
    EXPECT_EQ(store->keys(), expected);
    // Size must count living keys only: those present at opening, the 43 kept ones, k8 and new.
    EXPECT_EQ(store->size(), expected.size());
    EXPECT_EQ(store->getInt(QStringLiteral("k7")), -7);
    EXPECT_FALSE(store->containsKey(QStringLiteral("k9")));
    // The second store reads the file, so the order has to hold on disk as well as in memory.
    EXPECT_EQ(open()->keys(), expected);
}

TEST_F(PreferenceStoreTest, ABatchIsOneWriteAndAFailedOneLeavesFileAndCacheAsTheyWere)
{
    auto store = open();
    runTask(store->setInt(QStringLiteral("kept"), 1));
    runTask(store->setString(QStringLiteral("changed"), QStringLiteral("old")));
    int writes = 0;
    // Counts the writes and still performs them, so the file stays real for the reopen below. The
    // lambda refers to the local counter, so it must not be called after this test returns; a
    // later call replaces it.
    store->setFileWriter([&](const QString &target, const QByteArray &bytes) {
        ++writes;
        writeFileDurably(target, bytes);
    });
    StoreEntries batch;
    for (int i = 0; i < 100; ++i)
        batch.emplace_back(QStringLiteral("n%1").arg(i), PrefValue(qint64(i)));
    runTask(store->setAll(batch));
    // A hundred entries make one file write, because the batch is written as a whole.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(open()->getInt(QStringLiteral("n99")), 99);

    // A full disk: the write fails and nothing of the batch stays.
    const QByteArray fileBefore = readFile(path());
    // Taken after the first batch, so n1 and n2 are already among these keys with the values 1 and
    // 2.
    const QStringList keysBefore = store->keys();
    store->setFileWriter([](const QString &, const QByteArray &) {
        throw PreferenceStoreError(QStringLiteral("could not write: No space left on device"));
    });
    // The batch mixes the cases a rollback must tell apart: changed, n1 and n2 exist and need
    // their old values back, while added is new and must vanish. It is listed twice, so undoing it
    // must lead to no key at all, not to its first value true. The task is held here without being
    // awaited.
    auto failing = store->setAll({{QStringLiteral("changed"), PrefValue(QStringLiteral("new"))},
                                  {QStringLiteral("added"), PrefValue(true)},
                                  {QStringLiteral("n1"), PrefValue(qint64(-1))},
                                  {QStringLiteral("n2"), PrefValue(qint64(-2))},
                                  {QStringLiteral("added"), PrefValue(false)}});
    EXPECT_EQ(store->getString(QStringLiteral("changed")), QStringLiteral("new")); // in the cache at once
    // This lands between the batch's change to the cache and its failure. The rollback may restore
    // n2 only if it still holds the batch's own value -2; it holds 22, so it is left alone.
    store->setInt(QStringLiteral("n2"), 22); // changed again while the batch is written
    EXPECT_THROW(runTask(std::move(failing)), PreferenceStoreError);
    EXPECT_EQ(readFile(path()), fileBefore);
    // Besides the missing new key, this checks that restored keys are back in their old places.
    EXPECT_EQ(store->keys(), keysBefore);
    EXPECT_EQ(store->getString(QStringLiteral("changed")), QStringLiteral("old"));
    EXPECT_EQ(store->getInt(QStringLiteral("n1")), 1);
    EXPECT_EQ(store->getInt(QStringLiteral("n2")), 22); // the newer change stays
    EXPECT_FALSE(store->containsKey(QStringLiteral("added")));

    // A refused number refuses the whole batch before anything changes.
    const StoreEntries refused{{QStringLiteral("kept"), PrefValue(qint64(5))},
                               {QStringLiteral("x"), PrefValue(std::nan(""))}};
    // Called without runTask: the refusal comes from the call itself. The valid entry for kept
    // stands before the NaN, so applying entries one by one while checking would leave 5 behind.
    EXPECT_THROW(store->setAll(refused), ArgumentError);
    EXPECT_EQ(store->getInt(QStringLiteral("kept")), 1);

    // An empty writer ends the simulated failure, and writes reach the disk again. The flush then
    // saves n2, whose own write had met the failing writer.
    store->setFileWriter({});
    runTask(store->flush());
    auto reopened = open();
    EXPECT_EQ(reopened->keys(), keysBefore);
    EXPECT_EQ(reopened->getInt(QStringLiteral("n2")), 22);
}

TEST_F(PreferenceStoreTest, CopiesTheOlderInterfaceValuesOnce)
{
    // Keys of the older interface carry the prefix zorvan:: and lose it when copied. The set
    // covers each type that can be held, then a list with a number in it, an object and a key
    // without the prefix, none of which may be copied.
    writeFile(legacyPath(), R"({"zorvan::theme_mode":"dark","zorvan::volume":80,"zorvan::speed":1.5,
        "zorvan::flag":false,"zorvan::list":["a"],"zorvan::mixed":["a",1],"zorvan::obj":{},"unprefixed":"x"})");
    {
        auto store = open();
        EXPECT_EQ(store->getString(QStringLiteral("theme_mode")), QStringLiteral("dark"));
        EXPECT_EQ(store->getInt(QStringLiteral("volume")), 80);
        EXPECT_EQ(store->getDouble(QStringLiteral("speed")), 1.5);
        EXPECT_EQ(store->getBool(QStringLiteral("flag")), false);
        EXPECT_EQ(store->getStringList(QStringLiteral("list")), QStringList{QStringLiteral("a")});
        EXPECT_FALSE(store->containsKey(QStringLiteral("mixed")));
        EXPECT_FALSE(store->containsKey(QStringLiteral("obj")));
        EXPECT_FALSE(store->containsKey(QStringLiteral("unprefixed")));
        EXPECT_EQ(store->getBool(PreferenceStore::legacyMigrationMarker()), true);
        // Changes a migrated value, so that a second migration would show: the legacy file still
        // says dark.
        runTask(store->setString(QStringLiteral("theme_mode"), QStringLiteral("light")));
    }
    auto store = open();
    // The marker saved by the first open stops the copy here, and the user's newer value survives.
    EXPECT_EQ(store->getString(QStringLiteral("theme_mode")), QStringLiteral("light"));
}

TEST(StoreParsing, AcceptsOnlyWhatTheStoreCanHold)
{
    struct Case
    {
        // The bytes go through a plain C string, so a case cannot contain a zero byte.
        const char *bytes;
        bool ok;
    } cases[] = {
            {"", false}, // a file of no bytes: the store writes "{}" when it holds nothing
            {"{}", true},
            {R"({"a":true,"b":-5,"c":2.5,"d":"x","e":["y"]})", true},
            {R"({"a":null,"a":1})", true}, // the last value counts
            {"[]", false},
            {"5", false},
            {R"("x")", false},
            {R"([{"a":1}])", false},
            {R"({"a":{}})", false},
            {R"({"a":{"b":"x"}})", false},
            {R"({"a":null})", false},
            {R"({"a":["x",1]})", false},
            {R"({"a":["x",["y"]]})", false},
            {R"({"a":1,"a":null})", false},
            {R"({"a":18446744073709551615})", false},
            {"{\"a\":\"\xC3\x28\"}", false},
            {R"({"a":1} x)", false},
    };
    for (const auto &c : cases) {
        // Refusals come back as the other alternative of the variant, not as exceptions. Among the
        // refused cases, 18446744073709551615 is beyond the range of qint64, and C3 28 is
        // malformed UTF-8, as the lead byte needs a continuation byte after it.
        auto parsed = parseStoreBytes(QByteArray(c.bytes));
        EXPECT_EQ(std::holds_alternative<StoreEntries>(parsed), c.ok) << c.bytes;
    }
}

TEST(StoreParsing, KeepsFileOrderAndReportsTheFirstFault)
{
    // A key given twice keeps its first place and its last value.
    const auto parsed = parseStoreBytes(R"({"b":1,"a":["x"],"b":"late"})");
    ASSERT_TRUE(std::holds_alternative<StoreEntries>(parsed));
    // The repeated b stays ahead of a but holds late, and its type changes from int to string with
    // it.
    EXPECT_EQ(std::get<StoreEntries>(parsed),
              (StoreEntries{{QStringLiteral("b"), PrefValue(QStringLiteral("late"))},
                            {QStringLiteral("a"), PrefValue(QStringList{QStringLiteral("x")})}}));

    // If parsing succeeds this gives an empty failure, so the message comparisons below fail
    // without touching the wrong alternative of the variant.
    const auto failure = [](const QByteArray &bytes) {
        const auto result = parseStoreBytes(bytes);
        return std::holds_alternative<StoreParseFailure>(result) ? std::get<StoreParseFailure>(result)
                                                                 : StoreParseFailure{};
    };
    // A syntax error anywhere wins over a value the store cannot hold before it.
    const QByteArray brokenBytes = R"({"a":null,"b":1,)";
    const StoreParseFailure broken = failure(brokenBytes);
    // The null under a comes first and would be refused on its own, but the text also ends after a
    // comma, and that syntax error is the one reported.
    EXPECT_EQ(broken.errorType, QStringLiteral("FormatException"));
    // Parses the same bytes with the JSON library and compares the two reports, so message and
    // position must follow the library.
    try {
        (void)Json::parse(brokenBytes.constBegin(), brokenBytes.constEnd());
        ADD_FAILURE() << "the library parsed it";
    } catch (const Json::parse_error &e) {
        // The library counts bytes from one and the store's offset from zero: byte 1 is offset 0.
        EXPECT_EQ(broken.offset, qint64(e.byte) - 1);
        EXPECT_EQ(broken.message, QString::fromUtf8(e.what()));
    }
    // Both b and c hold unsupported values; the one met first in the file is named.
    EXPECT_EQ(failure(R"({"a":1,"b":null,"c":{}})").message, QStringLiteral("Unsupported value under \"b\""));
    EXPECT_EQ(failure("[1]").message, QStringLiteral("The store is not a JSON object"));
    // Deep nesting inside a value is only a value the store cannot hold.
    const QByteArray deep = "{\"a\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}";
    // A hundred thousand open brackets would exhaust the stack if each level were a nested call.
    // The syntax is valid, so the message has to be the one for an unsupported value.
    EXPECT_EQ(failure(deep).message, QStringLiteral("Unsupported value under \"a\""));
}

TEST(StoreWriting, GivesTheLibrarysCompactBytesAndReadsThemBack)
{
    // Covers what is easy to get wrong when writing JSON by hand: control characters and quotes in
    // keys and values, text beyond ASCII, an empty key, both ends of qint64, and doubles that need
    // a fraction, an exponent or a sign on zero.
    const StoreEntries entries{
            {QStringLiteral("plain"), PrefValue(QStringLiteral("text"))},
            {QStringLiteral("esc\"aped\\\n\t\x01\x1f\x7f"), PrefValue(QStringLiteral("q\"\\/\b\f\r"))},
            {QStringLiteral("unicode \u00e9\u4e2d"), PrefValue(QString::fromUtf8("\xF0\x9F\x8E\xAC \xE2\x80\xA8"))},
            {QString(), PrefValue(QString())},
            {QStringLiteral("t"), PrefValue(true)},
            {QStringLiteral("f"), PrefValue(false)},
            {QStringLiteral("min"), PrefValue(std::numeric_limits<qint64>::min())},
            {QStringLiteral("max"), PrefValue(std::numeric_limits<qint64>::max())},
            {QStringLiteral("zero"), PrefValue(qint64(0))},
            {QStringLiteral("whole"), PrefValue(100.0)},
            {QStringLiteral("tenth"), PrefValue(0.1)},
            {QStringLiteral("huge"), PrefValue(1e308)},
            {QStringLiteral("tiny"), PrefValue(5e-324)},
            {QStringLiteral("negzero"), PrefValue(-0.0)},
            {QStringLiteral("small"), PrefValue(-1.5e-7)},
            {QStringLiteral("empty"), PrefValue(QStringList())},
            {QStringLiteral("list"),
             PrefValue(QStringList{QStringLiteral("a\"b"), QString(), QStringLiteral("\u00fc")})},
    };
    // The entries are not in alphabetical order, so the comparison holds only if Json keeps
    // insertion order, as the store does.
    Json doc = Json::object();
    for (const auto &[key, value] : entries)
        doc[key.toStdString()] = prefValueToJson(value);
    const QByteArray bytes = serializeStoreEntries(entries);
    // Comparing bytes also tells -0.0 from 0.0, which are equal when compared as doubles.
    EXPECT_EQ(bytes.toStdString(), doc.dump());
    EXPECT_EQ(serializeStoreEntries({}), QByteArray("{}"));
    EXPECT_EQ(serializeStoreEntries({{QStringLiteral("a"), PrefValue(qint64(1))},
                                     {QStringLiteral("b"), PrefValue(qint64(2))},
                                     {QStringLiteral("a"), PrefValue(qint64(3))}}),
              QByteArray(R"({"a":3,"b":2})"));

    const auto parsed = parseStoreBytes(bytes);
    ASSERT_TRUE(std::holds_alternative<StoreEntries>(parsed));
    // Types must come back too: whole is written with its fraction and returns as the double
    // 100.0, not as an int.
    EXPECT_EQ(std::get<StoreEntries>(parsed), entries);
}

// The child half of the crash test: writes bursts until it is killed.
TEST(PreferenceStoreCrash, WriterChild)
{
    // The parent test sets this variable to the store path. In an ordinary run it is unset and the
    // endless loop below is never entered.
    const QString path = qEnvironmentVariable("ZORVAN_PREFS_CRASH_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "only runs as the child of KillDuringWritesLeavesOldOrNewValues";
    auto store = runTask(PreferenceStore::open(path));
    // The eight sets and the padding of one round all carry the same i, so a file holding a
    // mixture of rounds can be recognised.
    for (qint64 i = 1;; ++i) {
        for (int k = 0; k < 8; ++k)
            store->setInt(QStringLiteral("k%1").arg(k), i);
        // The padding makes the file several kilobytes long, and its letter follows from i.
        // Awaiting it also covers the eight sets before it.
        runTask(store->setString(QStringLiteral("padding"), QString(4096, QLatin1Char('a' + i % 26))));
        // Printed only after the wait, so a line for i promises that round i is already in the
        // file.
        std::printf("wrote %lld\n", static_cast<long long>(i));
        // Output to a pipe is held back in a buffer; without the flush the parent would see the
        // lines late or, after the kill, not at all.
        std::fflush(stdout);
    }
}

TEST(PreferenceStoreCrash, KillDuringWritesLeavesOldOrNewValues)
{
    test::TempDataRoot root;
    const QString path = root.path() + QStringLiteral("/crash.json");
    {
        auto store = runTask(PreferenceStore::open(path));
        for (int k = 0; k < 8; ++k)
            store->setInt(QStringLiteral("k%1").arg(k), 0);
        // Gives every key a complete starting value of 0 before the first child runs.
        runTask(store->flush());
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        QProcess child;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZORVAN_PREFS_CRASH_CHILD"), path);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        // Runs this same test program again, filtered down to the child test. The variable in its
        // environment keeps it from being skipped.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PreferenceStoreCrash.WriterChild")});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Let it get well into its burst of writes, a different depth each time.
        qint64 written = 0;
        // The targets are 20, 57 and 94 rounds. The child counts from 1 on each attempt.
        const qint64 target = 20 + attempt * 37;
        // Ends as well when the child dies early; the assertion after the loop then fails and
        // shows its error output.
        while (written < target && child.state() == QProcess::Running) {
            child.waitForReadyRead(10000);
            // Takes complete lines only, so a number cut in half by the pipe is never read as a
            // smaller one.
            while (child.canReadLine()) {
                const QByteArray line = child.readLine();
                if (line.startsWith("wrote "))
                    written = line.mid(6).trimmed().toLongLong();
            }
        }
        ASSERT_GE(written, target) << child.readAllStandardError().toStdString();
        child.kill(); // SIGKILL: no chance to finish the write under way
        child.waitForFinished(10000);

        auto store = runTask(PreferenceStore::open(path));
        const auto first = store->getInt(QStringLiteral("k0"));
        ASSERT_TRUE(first.has_value());
        // The child goes on writing between its last line read here and the kill, so the file may
        // be ahead of written but must not be behind it.
        EXPECT_GE(*first, written);
        // Every key comes from one complete write.
        for (int k = 1; k < 8; ++k)
            EXPECT_EQ(store->getInt(QStringLiteral("k%1").arg(k)), first);
        const auto padding = store->getString(QStringLiteral("padding"));
        ASSERT_TRUE(padding.has_value());
        EXPECT_EQ(padding->size(), 4096);
        // If k0 is 57, then 57 % 26 is 5 and the padding must consist of the letter f, which ties
        // it to the same round as the keys.
        EXPECT_EQ(padding->at(0), QLatin1Char('a' + *first % 26));
    }
    // No temporary files are left once the store has been reopened.
    const auto leftovers = QDir(root.path()).entryList({QStringLiteral("crash.json.tmp-*")}, QDir::Files);
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(',')).toStdString();
}

} // namespace
