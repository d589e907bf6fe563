/*
 * Checks how a pairing code is generated, parsed and printed, and how the store keeps the host's
 * own code and the list of typed ones. The first cases work on PairingCode alone; the store cases
 * run on the fixture's preferences and a fake vault with a known protected form, so they can read
 * the raw stored value or plant a bad one before a store looks at it. Several of them build a
 * second store over the same preferences, which shows that a result comes from what was saved and
 * not from the memory of the first object.
 */
#include "app/companion_remote/auth/pairing_code.h"
#include "app/companion_remote/auth/pairing_code_store.h"
#include "app/connection/token_vault.h"
#include "app/services/settings/preference_store.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/services/prefs_fixture.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Ten digits and 22 letters: I, L, O and U are left out, which gives the 32 characters counted
// below.
const QString kPairingTestAlphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");

// A vault whose protected form is "fake:" and the Base64 of the text; a
// value "fake:lost" can no longer be revealed.
class FakePairingVault : public TokenVault
{
public:
    bool holdsProtectedForm(const QString &text) const override { return text.startsWith(QStringLiteral("fake:")); }
    QCoro::Task<QString> protect(QString text) override
    {
        // Empty or already protected text passes through, so protecting twice does not wrap twice.
        co_return text.isEmpty() || holdsProtectedForm(text)
                ? text
                : QStringLiteral("fake:") + QString::fromLatin1(text.toUtf8().toBase64());
    }
    QCoro::Task<std::optional<QString>> reveal(QString text) override
    {
        // Plain text comes back as it is, so a planted "not a code" is revealed without complaint
        // and has to be refused by whoever parses it.
        if (!holdsProtectedForm(text))
            co_return std::optional<QString>(text);
        // Has to come before the decoding: "lost" is made of Base64 characters and would otherwise
        // turn into some bytes.
        if (text == QStringLiteral("fake:lost"))
            co_return std::nullopt;
        co_return QString::fromUtf8(QByteArray::fromBase64(text.mid(5).toLatin1()));
    }
    QCoro::Task<Json> protectConnectionConfig(QString, Json config) override { co_return config; }
    QCoro::Task<RevealedConnectionConfig> revealConnectionConfig(QString, Json config) override
    {
        co_return RevealedConnectionConfig{config, false};
    }
};

PairingCode pairingTestCodeOf(const char *text)
{
    const std::optional<PairingCode> code = PairingCode::parse(QString::fromLatin1(text));
    // EXPECT lets the function go on, and a value has to be returned, so a text that does not
    // parse records a failure and a random code stands in for it.
    EXPECT_TRUE(code.has_value()) << text;
    return code.value_or(PairingCode::generate());
}

} // namespace

TEST(PairingCodeTest, GeneratedCodesUseTheWholeAlphabetAndReadBack)
{
    QSet<QChar> seen;
    QSet<QString> codes;
    for (int i = 0; i < 200; ++i) {
        const PairingCode code = PairingCode::generate();
        ASSERT_EQ(code.canonical().size(), 25);
        for (const QChar c : code.canonical()) {
            ASSERT_TRUE(kPairingTestAlphabet.contains(c)) << code.canonical().toStdString();
            seen.insert(c);
        }
        EXPECT_EQ(PairingCode::parse(code.canonical()), code);
        EXPECT_EQ(PairingCode::parse(code.grouped()), code);
        codes.insert(code.canonical());
    }
    // With even draws, one given character stays away with a chance of (31/32)^5000, about 10^-69,
    // so a failure here points to the generator and not to bad luck.
    EXPECT_EQ(seen.size(), 32); // 5,000 draws: every character turns up
    EXPECT_EQ(codes.size(), 200);
}

TEST(PairingCodeTest, ParsesWhatAUserTypes)
{
    struct Case
    {
        const char *typed;
        const char *canonical; // null: refused
    };
    const Case cases[] = {
            {"7K3QW9XTRM2HBCD4NPVY8GJZ5", "7K3QW9XTRM2HBCD4NPVY8GJZ5"},
            {"7k3qw-9xtrm-2hbcd-4npvy-8gjz5", "7K3QW9XTRM2HBCD4NPVY8GJZ5"},
            {"  7K3QW 9XTRM\t2HBCD - 4NPVY 8GJZ5\n", "7K3QW9XTRM2HBCD4NPVY8GJZ5"},
            {"OoIiLl000000000000000000000", nullptr}, // 27 characters
            {"OoIiL00000000000000000000", "0011100000000000000000000"},
            {"7K3QW9XTRM2HBCD4NPVY8GJZ", nullptr}, // 24
            {"7K3QW9XTRM2HBCD4NPVY8GJZ55", nullptr}, // 26
            {"7K3QW9XTRM2HBCD4NPVY8GJZU", nullptr}, // U is not in the alphabet
            {"7K3QW9XTRM2HBCD4NPVY8GJZ_", nullptr},
            {"7K3QW9XTRM2HBCD4NPVY8GJZ.", nullptr},
            {"", nullptr},
            {"-----", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<PairingCode> code = PairingCode::parse(QString::fromLatin1(c.typed));
        // A wrongly refused text is compared with a random code, so it fails as a mismatch and no
        // empty optional is read.
        if (c.canonical)
            EXPECT_EQ(code.value_or(PairingCode::generate()).canonical(), QString::fromLatin1(c.canonical)) << c.typed;
        else
            EXPECT_FALSE(code.has_value()) << c.typed;
    }
    // Letters outside ASCII are refused, also those whose upper case is ASCII.
    EXPECT_FALSE(PairingCode::parse(QStringLiteral("7K3QW9XTRM2HBCD4NPVY8GJZ\u0131")).has_value());
    // U+FF15 is the full-width 5, a digit for Unicode-aware checks such as QChar::isDigit(), so
    // the parser has to compare with the alphabet itself.
    EXPECT_FALSE(PairingCode::parse(QStringLiteral("7K3QW9XTRM2HBCD4NPVY8GJZ\uff15")).has_value());

    EXPECT_EQ(pairingTestCodeOf("7K3QW9XTRM2HBCD4NPVY8GJZ5").grouped(),
              QStringLiteral("7K3QW-9XTRM-2HBCD-4NPVY-8GJZ5"));
}

class PairingCodeStoreTest : public test::PrefsFixture
{
protected:
    std::shared_ptr<PreferenceStore> prefStore() { return runTask(prefs().sharedCache()); }

    // Keeps no state, so a value protected through one store can be revealed through another.
    FakePairingVault m_vault;
};

TEST_F(PairingCodeStoreTest, HostCodeIsMadeOnceKeptProtectedAndReplaced)
{
    PairingCodeStore store(prefs(), m_vault);
    const PairingCode first = runTask(store.hostCode());
    EXPECT_EQ(runTask(store.hostCode()), first);

    const std::optional<QString> stored = prefStore()->getString(PairingCodeStore::hostCodeKey());
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->startsWith(QStringLiteral("fake:")));
    EXPECT_FALSE(stored->contains(first.canonical()));

    // A later start reads the same code; the log never shows it.
    PairingCodeStore later(prefs(), m_vault);
    EXPECT_EQ(runTask(later.hostCode()), first);
    // Both written forms are in the line, because masking a run of 25 characters would not by
    // itself cover the groups with hyphens.
    const QString line = QStringLiteral("code %1 / %2").arg(first.canonical(), first.grouped());
    EXPECT_FALSE(LogRedactionManager::redact(line).contains(first.canonical()));
    EXPECT_FALSE(LogRedactionManager::redact(line).contains(first.grouped()));

    const PairingCode replaced = runTask(later.replaceHostCode());
    EXPECT_NE(replaced, first);
    // The first store has already handed out the old code and must still follow a replacement made
    // through another store; a private copy that is not refreshed would fail here.
    EXPECT_EQ(runTask(store.hostCode()), replaced);
}

TEST_F(PairingCodeStoreTest, UnreadableHostCodeIsReplacedByANewOne)
{
    // The two values fail at different steps: the first cannot be revealed, the second is revealed
    // but does not parse.
    for (const QString &bad : {QStringLiteral("fake:lost"), QStringLiteral("not a code")}) {
        runTask(prefStore()->setString(PairingCodeStore::hostCodeKey(), bad));
        PairingCodeStore store(prefs(), m_vault);
        const PairingCode code = runTask(store.hostCode());
        EXPECT_EQ(code.canonical().size(), 25);
        EXPECT_NE(prefStore()->getString(PairingCodeStore::hostCodeKey()), bad);
        EXPECT_EQ(runTask(store.hostCode()), code);
    }
}

TEST_F(PairingCodeStoreTest, ConcurrentFirstReadsShareOneCode)
{
    PairingCodeStore store(prefs(), m_vault);
    // QCoro tasks start running when they are called, so the second read begins before the first
    // has been waited for. Without sharing, both could find no code and make one each.
    QCoro::Task<PairingCode> a = store.hostCode();
    QCoro::Task<PairingCode> b = store.hostCode();
    const PairingCode first = runTask(std::move(a));
    EXPECT_EQ(runTask(std::move(b)), first);
    // A fresh store has to find the same code, so the saved one is the one both callers got.
    EXPECT_EQ(runTask(PairingCodeStore(prefs(), m_vault).hostCode()), first);
}

TEST_F(PairingCodeStoreTest, TypedCodesAreNewestFirstAtMostEightAndMoveToFront)
{
    PairingCodeStore store(prefs(), m_vault);
    EXPECT_TRUE(runTask(store.typedCodes()).isEmpty());

    QList<PairingCode> made;
    for (int i = 0; i < 10; ++i) {
        made.append(PairingCode::generate());
        runTask(store.addTypedCode(made.last()));
    }
    QList<PairingCode> kept = runTask(store.typedCodes());
    ASSERT_EQ(kept.size(), 8);
    // The last code added, made.at(9), is at index 0 and made.at(2) at index 7; made.at(0) and
    // made.at(1) have fallen off the end.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kept.at(i), made.at(9 - i)) << i;

    // Re-adding moves a code to the front without a repeat.
    kept = runTask(store.addTypedCode(made.at(5)));
    ASSERT_EQ(kept.size(), 8);
    EXPECT_EQ(kept.first(), made.at(5));
    EXPECT_EQ(kept.count(made.at(5)), 1);
    // made.at(5) stood at index 4; its move pushes made.at(9) from 0 to 1 and drops nothing, as
    // the length stays 8.
    EXPECT_EQ(kept.at(1), made.at(9));
    EXPECT_EQ(runTask(PairingCodeStore(prefs(), m_vault).typedCodes()), kept);

    const QStringList stored = prefStore()->getStringList(PairingCodeStore::typedCodesKey()).value_or(QStringList());
    ASSERT_EQ(stored.size(), 8);
    for (const QString &value : stored)
        EXPECT_TRUE(value.startsWith(QStringLiteral("fake:"))) << value.toStdString();
}

TEST_F(PairingCodeStoreTest, TypedCodesSkipEntriesThatCannotBeRead)
{
    const PairingCode good = pairingTestCodeOf("7K3QW9XTRM2HBCD4NPVY8GJZ5");
    FakePairingVault vault;
    const QString protectedGood = runTask(vault.protect(good.canonical()));
    // "fake:AAAA" can be revealed, as three zero bytes, but is not a code. The good entry is there
    // twice and must come out once.
    runTask(prefStore()->setStringList(
            PairingCodeStore::typedCodesKey(),
            {QStringLiteral("fake:lost"), protectedGood, QStringLiteral("fake:AAAA"), protectedGood}));
    PairingCodeStore store(prefs(), m_vault);
    EXPECT_EQ(runTask(store.typedCodes()), QList<PairingCode>{good});

    // Adding goes through the same reading, so the returned list has lost the bad entries and the
    // repeat as well.
    const PairingCode next = PairingCode::generate();
    EXPECT_EQ(runTask(store.addTypedCode(next)), (QList<PairingCode>{next, good}));
}
