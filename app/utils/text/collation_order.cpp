#include "app/utils/text/collation_order.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>

#include <memory>

namespace zorvan {

namespace {

// One collator per thread, the root order at identical strength.
icu::Collator *threadCollator()
{
    thread_local const std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::Collator>();
        made->setStrength(icu::Collator::IDENTICAL);
        return made;
    }();
    return collator.get();
}

char32_t firstCodePoint(const QString &text)
{
    char32_t cp = text.at(0).unicode();
    if (QChar::isHighSurrogate(cp) && text.size() > 1 && text.at(1).isLowSurrogate())
        cp = QChar::surrogateToUcs4(text.at(0), text.at(1));
    return cp;
}

// The first character, a Kangxi radical replaced by its ideograph (the
// radical's compatibility decomposition).
icu::UnicodeString collationUnit(const QString &text)
{
    const char32_t cp = firstCodePoint(text);
    const icu::UnicodeString unit{UChar32(cp)};
    if (cp < 0x2F00 || cp > 0x2FD5)
        return unit;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status))
        return unit;
    icu::UnicodeString decomposed;
    return nfkc->getDecomposition(UChar32(cp), decomposed) ? decomposed : unit;
}

} // namespace

int ducetCompare(const QString &lhs, const QString &rhs)
{
    // Callers pass non-empty texts; an empty one sorts last.
    if (lhs.isEmpty() || rhs.isEmpty())
        return lhs.isEmpty() == rhs.isEmpty() ? 0 : (lhs.isEmpty() ? 1 : -1);
    const icu::UnicodeString a = collationUnit(lhs);
    const icu::UnicodeString b = collationUnit(rhs);
    UErrorCode status = U_ZERO_ERROR;
    icu::Collator *collator = threadCollator();
    const UCollationResult result = collator ? collator->compare(a, b, status) : UCOL_EQUAL;
    if (U_FAILURE(status) || result == UCOL_EQUAL) {
        // Canonically equivalent characters (U+212B and U+00C5) are told apart
        // by their code points; a radical has its ideograph's.
        const char32_t x = a.char32At(0), y = b.char32At(0);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return result == UCOL_LESS ? -1 : 1;
}

} // namespace zorvan
