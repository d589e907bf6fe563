/*
 * Checks how a caught error of whatever type is turned into a kind and a text, for logs and
 * reports. Each table row wraps one error in an exception_ptr, from the app's own classes to
 * standard exceptions, a thrown int and no error at all, and sends it through the same describing
 * call. The word "sekrit" marks private input that must not show up in a text. The last test
 * covers the typed visitor, which calls back only when the type fits.
 */
#include "app/database/sqlite_connection.h"
#include "app/exceptions/media_server_exceptions.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/services/settings/settings_export_service.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>

using namespace zorvan;

namespace {

// Catches a real parser error, as its text and position come from the JSON library. The bare word
// starts at column 11 counted from one, which is offset 10 counted from zero. Should the parse
// succeed, the null result would be described as "Null" and fail its row.
std::exception_ptr parseFailure()
{
    try {
        [[maybe_unused]] const Json parsed = Json::parse(R"({"token": sekrit})");
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

struct DescribeCase
{
    const char *name;
    std::exception_ptr error;
    QString kind;
    // A null text means that only the kind is compared.
    QString text;
};

// A class that forgot its kind would show its base's name here.
TEST(DescribeError, NamesEachErrorByItsKindAndGivesItsTextForm)
{
    // Kind and text may come from different classes: InvalidExportFileException gives its own name
    // as the kind but keeps the text prefix of its base. FileSystemError adds the system's message
    // for its errno value, while CodecError leaves its offset out of the text.
    const DescribeCase cases[] = {
            {"root", std::make_exception_ptr(Error(QStringLiteral("plain"))), u"Error"_qs, u"plain"_qs},
            {"formatKeepsItsSourceOut",
             std::make_exception_ptr(FormatException(QStringLiteral("Unexpected"), QStringLiteral("sekrit"), 4)),
             u"FormatException"_qs, u"Unexpected (at offset 4)"_qs},
            {"jsonParseErrorIsAFormatError", parseFailure(), u"FormatException"_qs,
             u"[json.exception.parse_error.101] parse error at line 1, column 11: syntax error while parsing value - "
             u"invalid literal (at offset 10)"_qs},
            {"engineCodec", std::make_exception_ptr(engine::CodecError(QStringLiteral("truncated"), 3)),
             u"CodecError"_qs, u"truncated"_qs},
            {"sqlite", std::make_exception_ptr(db::SqlError(1, 1, "no such table: t")), u"SqlError"_qs,
             u"SqliteException(1): no such table: t"_qs},
            {"fileSystem", std::make_exception_ptr(FileSystemError(ENOSPC, QStringLiteral("Cannot write f"))),
             u"FileSystemError"_qs, u"Cannot write f: No space left on device"_qs},
            {"corruptStore",
             std::make_exception_ptr(
                     CorruptPreferenceStoreException(u"FormatException"_qs, 7, true, PrefsStoreShape{})),
             u"CorruptPreferenceStoreException"_qs, QString()},
            {"mediaServerHttp",
             std::make_exception_ptr(MediaServerHttpException(MediaServerHttpErrorType::connectionError,
                                                              QStringLiteral("refused"), 502)),
             u"MediaServerHttpException"_qs, u"MediaServerHttpException(connectionError: HTTP 502: refused)"_qs},
            {"subclassOfATextedBase", std::make_exception_ptr(InvalidExportFileException(QStringLiteral("bad file"))),
             u"InvalidExportFileException"_qs, u"SettingsExportException: bad file"_qs},
            {"outOfMemory", std::make_exception_ptr(std::bad_alloc()), u"OutOfMemoryError"_qs, u"std::bad_alloc"_qs},
            {"foreignStd", std::make_exception_ptr(std::runtime_error("disk on fire")), u"Exception"_qs,
             u"disk on fire"_qs},
            {"notAnException", std::make_exception_ptr(42), u"UnknownError"_qs, u"Unknown error"_qs},
            {"none", nullptr, u"Null"_qs, u"null"_qs},
    };
    for (const DescribeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ErrorDescription d = describeError(c.error);
        EXPECT_EQ(d.kind, c.kind);
        if (!c.text.isNull()) {
            EXPECT_EQ(d.text, c.text);
        }
        // Checked on every row, though only the format error and the parse failure were given the
        // word.
        EXPECT_FALSE(d.text.contains(QStringLiteral("sekrit")));
    }
}

TEST(DescribeError, VisitErrorSeesOnlyTheAskedTypeAndItsSubclasses)
{
    const auto timeout = std::make_exception_ptr(TimeoutException(QStringLiteral("slow"), 250));
    qint64 seen = 0;
    // The return value says whether the callback ran.
    EXPECT_TRUE(visitError<TimeoutException>(timeout, [&](const TimeoutException &e) { seen = e.durationMs(); }));
    EXPECT_EQ(seen, 250);
    // A base class matches too, as in a catch clause.
    EXPECT_TRUE(visitError<Error>(timeout, [](const Error &) {}));
    EXPECT_FALSE(visitError<StateError>(timeout, [](const StateError &) { ADD_FAILURE(); }));
    // A null pointer holds no error, so it matches nothing, not even the root type.
    EXPECT_FALSE(visitError<Error>(nullptr, [](const Error &) { ADD_FAILURE(); }));
}

} // namespace
