// Generates the collation rank table of the alphabet jump bar:
//   ducet_order_gen <allkeys.txt of Unicode 13.0.0> <output .cpp>
//
// Every code point of the Basic Multilingual Plane gets 0 (no rank) or rank + 1.
// Ranks come in three groups:
//   1. the single-code-point DUCET entries that are not completely ignorable,
//      not unified ideographs, and whose first non-zero primary is below 0xFB40
//      (all-zero primaries included), by primaries, secondaries, tertiaries
//      (small and normal hiragana counted between 0x12 and 0x13), code point;
//   2. the unified ideographs of Unicode 13.0 in ICU's root (radical-stroke)
//      order;
//   3. the remaining DUCET entries of group 1's kind (first primary 0xFB40 or
//      higher), by the same key as group 1.
// It also writes the Kangxi radical map (U+2F00..U+2FD5 to their ideographs).
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Element {
    unsigned primary, secondary, tertiary;
};

struct Entry {
    unsigned codePoint;
    std::vector<Element> elements;
};

constexpr unsigned kCompatibilityUnified[] = {0xFA0E, 0xFA0F, 0xFA11, 0xFA13, 0xFA14, 0xFA1F,
                                              0xFA21, 0xFA23, 0xFA24, 0xFA27, 0xFA28, 0xFA29};

bool isUnifiedIdeograph(unsigned cp)
{
    if ((cp >= 0x4E00 && cp <= 0x9FFC) || (cp >= 0x3400 && cp <= 0x4DBF))
        return true;
    return std::find(std::begin(kCompatibilityUnified), std::end(kCompatibilityUnified), cp)
           != std::end(kCompatibilityUnified);
}

[[noreturn]] void fail(const std::string &message)
{
    std::cerr << "ducet_order_gen: " << message << "\n";
    std::exit(1);
}

std::vector<Entry> readDucet(const char *path)
{
    std::ifstream in(path);
    if (!in)
        fail(std::string("cannot read ") + path);
    std::vector<Entry> entries;
    std::string line;
    bool versionSeen = false;
    while (std::getline(in, line)) {
        if (line.rfind("@version", 0) == 0) {
            if (line.find("13.0.0") == std::string::npos)
                fail("expected the DUCET of Unicode 13.0.0, found " + line);
            versionSeen = true;
            continue;
        }
        if (line.empty() || line[0] == '#' || line[0] == '@')
            continue;
        const auto semicolon = line.find(';');
        if (semicolon == std::string::npos)
            continue;
        std::istringstream keys(line.substr(0, semicolon));
        std::vector<std::string> codes;
        for (std::string code; keys >> code;)
            codes.push_back(code);
        if (codes.size() != 1)
            continue; // contractions
        const unsigned cp = unsigned(std::stoul(codes[0], nullptr, 16));
        if (cp > 0xFFFF)
            continue;
        Entry entry{cp, {}};
        const std::string rest = line.substr(semicolon + 1, line.find('#') - semicolon - 1);
        for (std::size_t at = rest.find('['); at != std::string::npos; at = rest.find('[', at + 1)) {
            const auto close = rest.find(']', at);
            // "[.PPPP.SSSS.TTTT]" or "[*PPPP.SSSS.TTTT]"
            const std::string body = rest.substr(at + 2, close - at - 2);
            unsigned p = 0, s = 0, t = 0;
            if (std::sscanf(body.c_str(), "%x.%x.%x", &p, &s, &t) != 3)
                fail("malformed collation element in: " + line);
            entry.elements.push_back({p, s, t});
        }
        if (entry.elements.empty())
            fail("entry without collation elements: " + line);
        entries.push_back(std::move(entry));
    }
    if (!versionSeen)
        fail("no @version line");
    return entries;
}

bool completelyIgnorable(const Entry &e)
{
    return std::all_of(e.elements.begin(), e.elements.end(),
                       [](const Element &x) { return x.primary == 0 && x.secondary == 0 && x.tertiary == 0; });
}

unsigned firstNonZeroPrimary(const Entry &e)
{
    for (const Element &x : e.elements)
        if (x.primary != 0)
            return x.primary;
    return 0;
}

// Small (0x0D) and normal (0x0E) hiragana count as lying between 0x12 and 0x13.
unsigned tertiaryKey(unsigned t)
{
    if (t == 0x0D)
        return 0x12 * 4 + 1;
    if (t == 0x0E)
        return 0x12 * 4 + 2;
    return t * 4;
}

bool ducetLess(const Entry &a, const Entry &b)
{
    const auto level = [](const Entry &e, int which) {
        std::vector<unsigned> weights;
        for (const Element &x : e.elements)
            weights.push_back(which == 0 ? x.primary : which == 1 ? x.secondary : tertiaryKey(x.tertiary));
        return weights;
    };
    for (int which = 0; which < 3; ++which) {
        const auto wa = level(a, which), wb = level(b, which);
        if (wa != wb)
            return std::lexicographical_compare(wa.begin(), wa.end(), wb.begin(), wb.end());
    }
    return a.codePoint < b.codePoint;
}

std::vector<unsigned> hanInRootOrder()
{
    std::vector<unsigned> han;
    for (unsigned cp = 0x4E00; cp <= 0x9FFC; ++cp)
        han.push_back(cp);
    for (unsigned cp = 0x3400; cp <= 0x4DBF; ++cp)
        han.push_back(cp);
    for (unsigned cp : kCompatibilityUnified)
        han.push_back(cp);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> root(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        fail(std::string("cannot open ICU's root collator: ") + u_errorName(status));
    std::vector<std::pair<std::string, unsigned>> keyed;
    for (unsigned cp : han) {
        const icu::UnicodeString text(static_cast<UChar32>(cp));
        std::string key(64, '\0');
        int32_t length = root->getSortKey(text, reinterpret_cast<uint8_t *>(key.data()), int32_t(key.size()));
        if (length > int32_t(key.size())) {
            key.resize(std::size_t(length));
            length = root->getSortKey(text, reinterpret_cast<uint8_t *>(key.data()), length);
        }
        key.resize(std::size_t(length));
        keyed.emplace_back(std::move(key), cp);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<unsigned> ordered;
    for (const auto &[key, cp] : keyed)
        ordered.push_back(cp);
    return ordered;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        fail("usage: ducet_order_gen <allkeys.txt> <output.cpp>");
    const std::vector<Entry> entries = readDucet(argv[1]);

    std::vector<Entry> low, high;
    for (const Entry &e : entries) {
        if (completelyIgnorable(e) || isUnifiedIdeograph(e.codePoint))
            continue;
        (firstNonZeroPrimary(e) < 0xFB40 ? low : high).push_back(e);
    }
    std::sort(low.begin(), low.end(), ducetLess);
    std::sort(high.begin(), high.end(), ducetLess);
    const std::vector<unsigned> han = hanInRootOrder();
    if (low.size() != 15565 || han.size() != 27593 || high.size() != 866)
        fail("unexpected group sizes " + std::to_string(low.size()) + ", " + std::to_string(han.size()) + ", "
             + std::to_string(high.size()));

    std::vector<unsigned> table(0x10000, 0);
    unsigned next = 1;
    for (const Entry &e : low)
        table[e.codePoint] = next++;
    for (unsigned cp : han)
        table[cp] = next++;
    for (const Entry &e : high)
        table[e.codePoint] = next++;

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status))
        fail("no NFKD normaliser");
    std::vector<unsigned> radicals;
    for (unsigned cp = 0x2F00; cp <= 0x2FD5; ++cp)
        radicals.push_back(unsigned(nfkd->normalize(icu::UnicodeString(static_cast<UChar32>(cp)), status).char32At(0)));

    std::ofstream out(argv[2]);
    out << "// Generated by scripts/ducet_order_gen.cpp from the DUCET of Unicode 13.0.0 and\n"
           "// ICU's root collation order of the unified ideographs. Do not edit.\n"
           "#include \"app/data/ducet_order.h\"\n\nnamespace zorvan::ducet_order {\n\n"
           "const quint16 kRankTable[65536] = {\n";
    for (unsigned cp = 0; cp < 0x10000; ++cp)
        out << table[cp] << (cp % 16 == 15 ? ",\n" : ",");
    out << "};\n\nconst char16_t kKangxiRadicals[214] = {\n";
    for (std::size_t i = 0; i < radicals.size(); ++i)
        out << "0x" << std::hex << radicals[i] << std::dec << (i % 12 == 11 ? ",\n" : ",");
    out << "\n};\n\n} // namespace zorvan::ducet_order\n";
    if (!out)
        fail(std::string("cannot write ") + argv[2]);
    return 0;
}
