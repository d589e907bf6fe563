// The source check that keeps lambdas and brace-built temporaries out of
// co_await expressions, members out of bare co_returns and co_awaits out of
// conditional operators (scripts/checks/gcc12_coroutines.sh).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One source text for the check and the findings it must bring. The name serves as file name and
// as prefix of the keys in `flagged`, so it must be unique in the table: a second entry with the
// same name would overwrite the first one's file.
struct Snippet
{
    const char *name;
    const char *code;
    QSet<QString> flagged; // "<name>:<line>" of each co_await the check must report
};

const Snippet kSnippets[] = {
        {"lambda.cpp",
         "QCoro::Task<void> f(Queue &queue, int value)\n"
         "{\n"
         "    co_await queue.run([value] { return save(value); });\n"
         "}\n",
         {"lambda.cpp:3"}},
        {"braced.cpp",
         "    co_await db.insertSyncRule({.globalKey = key});\n"
         "    co_return co_await db.read(key, {1, 2});\n",
         {"braced.cpp:1", "braced.cpp:2"}},
        {"typed.cpp",
         "    co_return co_await ask(view, texts(),\n"
         "                           Request{.title = title, .message = message});\n"
         "    co_await m_life.guard(seek(ns::Duration<int>{0}));\n"
         "    co_await run(value, Options {});\n"
         "    if (ready) { co_await run(value); }\n",
         {"typed.cpp:1", "typed.cpp:3", "typed.cpp:4"}},
        {"split.cpp",
         "    const auto rows = co_await run(\n"
         "        key,\n"
         "        [&](Connection &c) { return c.rows(); });\n",
         {"split.cpp:1"}},
        {"bound.cpp",
         "    auto job = [&](Connection &c) { return c.rows(); };\n"
         "    const auto rows = co_await run(job);\n"
         "    const Request request{.key = key};\n"
         "    co_await db.insert(request);\n"
         "    co_await next(values[0]); later([&] { done(); });\n"
         "    if (co_await ready()) { call([&] { go(); }); }\n"
         "    const auto found = co_await rows(key);\n"
         "    for (const auto &row : found) { use({row}); }\n",
         {}},
        {"range.cpp",
         "    for (const auto &row : co_await rows(key)) { co_await use(row); }\n"
         "    for (const auto &row : (co_await rows(key))) {}\n"
         "    for (int i = 0; i < n; ++i) { co_await step(i); }\n"
         "    for (const auto &[k, v] : std::as_const(map)) { co_await put(k, v); }\n",
         {"range.cpp:1", "range.cpp:2"}},
        {"returns.cpp",
         "    co_return m_viewId;\n"
         "    co_return page.items;\n"
         "    co_return *cached;\n"
         "    co_return this->m_state.url;\n"
         "    co_return rows[0];\n"
         "    co_return QString(m_viewId);\n"
         "    co_return std::move(page.items);\n"
         "    co_return items;\n"
         "    co_return count + m_offset;\n"
         "    co_return {};\n",
         {"returns.cpp:1", "returns.cpp:2", "returns.cpp:3", "returns.cpp:4", "returns.cpp:5"}},
        {"ternary.cpp",
         "    auto s = m_s ? m_s : co_await load();\n"
         "    use(ready ? co_await a() : b, 1);\n"
         "    const auto v = flag ? wrap(co_await a()) : none;\n"
         "    const int x = flag ? 1 : 2; co_await next(x);\n"
         "    co_await run(flag ? 1 : 2);\n"
         "    call(flag ? 1 : 2, co_await next());\n"
         "    path += u'?' + query; co_await post(path);\n"
         "    if (valid && !co_await used(id)) {}\n"
         "    const bool b = ok || co_await retry();\n"
         "    if (co_await ready() && done) {}\n"
         "    auto &&rows = co_await list(); x += co_await more();\n"
         "    if (x == 1) co_await next(x <= 2);\n",
         {"ternary.cpp:1", "ternary.cpp:2", "ternary.cpp:3", "ternary.cpp:8", "ternary.cpp:9"}},
        {"quoted.cpp",
         "    // co_await run([&] { ... }) is never written\n"
         "    /* nor co_await run({...}) */\n"
         "    log(\"co_await run([&] {\");\n"
         "    const char *sql = R\"sql(co_await run([)sql\";\n"
         "    const char quote = '\"'; co_await run(job);\n"
         "    const int big = 1'000'000; co_await wait(big);\n",
         {}},
};

TEST(CoAwaitCheck, ReportsTemporariesBuiltInsideACoAwaitExpression)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList files;
    QSet<QString> expected;
    for (const Snippet &snippet : kSnippets) {
        const QString path = dir.filePath(QString::fromLatin1(snippet.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Buffered until `file` is closed by its destructor at the end of this pass, so the whole
        // text is written out before the script starts.
        file.write(snippet.code);
        files << path;
        expected.unite(snippet.flagged);
    }

    QProcess check;
    check.start(QStringLiteral("bash"),
                QStringList{QStringLiteral(ZORVAN_SOURCE_DIR "/scripts/checks/gcc12_coroutines.sh")} + files);
    // False also when bash could not be started, so the output below is read only from a finished
    // run.
    ASSERT_TRUE(check.waitForFinished(60'000));
    const QString output = QString::fromUtf8(check.readAllStandardOutput());
    // One run covers the whole table, so the flagged lines in it make exit code 1 the expected
    // result.
    EXPECT_EQ(check.exitCode(), 1) << output.toStdString() << check.readAllStandardError().toStdString();

    // Each finding is "<path>:<line>: <what to do>".
    QSet<QString> found;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(':'));
        // The message may hold colons of its own, hence at least three parts; fewer could make the
        // indexing below run past the list.
        ASSERT_GE(parts.size(), 3) << line.toStdString();
        // Drops the temporary directory, so "/tmp/x/split.cpp:1: ..." becomes "split.cpp:1", the
        // form used in `flagged`. The path itself must hold no colon.
        found.insert(QDir(parts[0]).dirName() + QLatin1Char(':') + parts[1]);
    }
    EXPECT_EQ(found, expected) << output.toStdString();
    EXPECT_TRUE(
            output.contains(QStringLiteral("split.cpp:1: co_await expression creates a lambda in its call (line 3)")))
            << output.toStdString();
}

} // namespace
