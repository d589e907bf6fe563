/*
 * Turns a language code in any of three ISO 639 forms into one row of a fixed table, and answers
 * name, display, variation and two-letter questions from that row. The table is compiled in; hash
 * indexes over it are built once, on first use, and are then only read, so no set-up call or order
 * of calls is needed. The four methods that take a code go through the same private lookup, which
 * trims and lower-cases it, so they agree on what resolves. That lookup knows bare codes only: a
 * tag with a region must be split by the calling method first. The full listing reads the table
 * directly, without the indexes.
 */
#include "app/utils/text/language_codes.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace zorvan {

namespace {

// One row of the table. The codes are stored in lower case because lookups lower-case their key
// before searching; a row with a capital in a code would not be found by it.
struct LanguageEntry
{
    const char *iso6391;
    const char *iso6392T;
    // May be null, so each use has to test it first; the other three members are set in every row.
    const char *iso6392B; // only where it differs from the T code
    // UTF-8, since some names hold letters outside ASCII ("Guaraní", "Volapük"). It has to be
    // decoded with fromUtf8, while the codes are plain ASCII and can be read as Latin-1.
    const char *name;
};

// two-letter code, ISO 639-2/T, ISO 639-2/B, English name
constexpr LanguageEntry kLanguages[] = {
        {"aa", "aar", nullptr, "Afar"},
        {"ab", "abk", nullptr, "Abkhaz"},
        {"ae", "ave", nullptr, "Avestan"},
        {"af", "afr", nullptr, "Afrikaans"},
        {"ak", "aka", nullptr, "Akan"},
        {"am", "amh", nullptr, "Amharic"},
        {"an", "arg", nullptr, "Aragonese"},
        {"ar", "ara", nullptr, "Arabic"},
        {"as", "asm", nullptr, "Assamese"},
        {"av", "ava", nullptr, "Avaric"},
        {"ay", "aym", nullptr, "Aymara"},
        {"az", "aze", nullptr, "Azerbaijani"},
        {"ba", "bak", nullptr, "Bashkir"},
        {"be", "bel", nullptr, "Belarusian"},
        {"bg", "bul", nullptr, "Bulgarian"},
        {"bh", "bih", nullptr, "Bihari"},
        {"bi", "bis", nullptr, "Bislama"},
        {"bm", "bam", nullptr, "Bambara"},
        {"bn", "ben", nullptr, "Bengali, Bangla"},
        {"bo", "bod", "tib", "Tibetan Standard, Tibetan, Central"},
        {"br", "bre", nullptr, "Breton"},
        {"bs", "bos", nullptr, "Bosnian"},
        {"ca", "cat", nullptr, "Catalan"},
        {"ce", "che", nullptr, "Chechen"},
        {"ch", "cha", nullptr, "Chamorro"},
        {"co", "cos", nullptr, "Corsican"},
        {"cr", "cre", nullptr, "Cree"},
        {"cs", "ces", "cze", "Czech"},
        {"cu", "chu", nullptr, "Old Church Slavonic, Church Slavonic, Old Bulgarian"},
        {"cv", "chv", nullptr, "Chuvash"},
        {"cy", "cym", "wel", "Welsh"},
        {"da", "dan", nullptr, "Danish"},
        {"de", "deu", "ger", "German"},
        {"dv", "div", nullptr, "Divehi, Dhivehi, Maldivian"},
        {"dz", "dzo", nullptr, "Dzongkha"},
        {"ee", "ewe", nullptr, "Ewe"},
        {"el", "ell", "gre", "Greek (modern)"},
        {"en", "eng", nullptr, "English"},
        {"eo", "epo", nullptr, "Esperanto"},
        {"es", "spa", nullptr, "Spanish"},
        {"et", "est", nullptr, "Estonian"},
        {"eu", "eus", "baq", "Basque"},
        {"fa", "fas", "per", "Persian (Farsi)"},
        {"ff", "ful", nullptr, "Fula, Fulah, Pulaar, Pular"},
        {"fi", "fin", nullptr, "Finnish"},
        {"fj", "fij", nullptr, "Fijian"},
        {"fo", "fao", nullptr, "Faroese"},
        {"fr", "fra", "fre", "French"},
        {"fy", "fry", nullptr, "Western Frisian"},
        {"ga", "gle", nullptr, "Irish"},
        {"gd", "gla", nullptr, "Scottish Gaelic, Gaelic"},
        {"gl", "glg", nullptr, "Galician"},
        {"gn", "grn", nullptr, "Guaraní"},
        {"gu", "guj", nullptr, "Gujarati"},
        {"gv", "glv", nullptr, "Manx"},
        {"ha", "hau", nullptr, "Hausa"},
        {"he", "heb", nullptr, "Hebrew (modern)"},
        {"hi", "hin", nullptr, "Hindi"},
        {"ho", "hmo", nullptr, "Hiri Motu"},
        {"hr", "hrv", nullptr, "Croatian"},
        {"ht", "hat", nullptr, "Haitian, Haitian Creole"},
        {"hu", "hun", nullptr, "Hungarian"},
        {"hy", "hye", "arm", "Armenian"},
        {"hz", "her", nullptr, "Herero"},
        {"ia", "ina", nullptr, "Interlingua"},
        {"id", "ind", nullptr, "Indonesian"},
        {"ie", "ile", nullptr, "Interlingue"},
        {"ig", "ibo", nullptr, "Igbo"},
        {"ii", "iii", nullptr, "Nuosu"},
        {"ik", "ipk", nullptr, "Inupiaq"},
        {"io", "ido", nullptr, "Ido"},
        {"is", "isl", "ice", "Icelandic"},
        {"it", "ita", nullptr, "Italian"},
        {"iu", "iku", nullptr, "Inuktitut"},
        {"ja", "jpn", nullptr, "Japanese"},
        {"jv", "jav", nullptr, "Javanese"},
        {"ka", "kat", "geo", "Georgian"},
        {"kg", "kon", nullptr, "Kongo"},
        {"ki", "kik", nullptr, "Kikuyu, Gikuyu"},
        {"kj", "kua", nullptr, "Kwanyama, Kuanyama"},
        {"kk", "kaz", nullptr, "Kazakh"},
        {"kl", "kal", nullptr, "Kalaallisut, Greenlandic"},
        {"km", "khm", nullptr, "Khmer"},
        {"kn", "kan", nullptr, "Kannada"},
        {"ko", "kor", nullptr, "Korean"},
        {"kr", "kau", nullptr, "Kanuri"},
        {"ks", "kas", nullptr, "Kashmiri"},
        {"ku", "kur", nullptr, "Kurdish"},
        {"kv", "kom", nullptr, "Komi"},
        {"kw", "cor", nullptr, "Cornish"},
        {"ky", "kir", nullptr, "Kyrgyz"},
        {"la", "lat", nullptr, "Latin"},
        {"lb", "ltz", nullptr, "Luxembourgish, Letzeburgesch"},
        {"lg", "lug", nullptr, "Ganda"},
        {"li", "lim", nullptr, "Limburgish, Limburgan, Limburger"},
        {"ln", "lin", nullptr, "Lingala"},
        {"lo", "lao", nullptr, "Lao"},
        {"lt", "lit", nullptr, "Lithuanian"},
        {"lu", "lub", nullptr, "Luba-Katanga"},
        {"lv", "lav", nullptr, "Latvian"},
        {"mg", "mlg", nullptr, "Malagasy"},
        {"mh", "mah", nullptr, "Marshallese"},
        {"mi", "mri", "mao", "Māori"},
        {"mk", "mkd", "mac", "Macedonian"},
        {"ml", "mal", nullptr, "Malayalam"},
        {"mn", "mon", nullptr, "Mongolian"},
        {"mr", "mar", nullptr, "Marathi (Marāṭhī)"},
        {"ms", "msa", "may", "Malay"},
        {"mt", "mlt", nullptr, "Maltese"},
        {"my", "mya", "bur", "Burmese"},
        {"na", "nau", nullptr, "Nauruan"},
        {"nb", "nob", nullptr, "Norwegian Bokmål"},
        {"nd", "nde", nullptr, "Northern Ndebele"},
        {"ne", "nep", nullptr, "Nepali"},
        {"ng", "ndo", nullptr, "Ndonga"},
        {"nl", "nld", "dut", "Dutch"},
        {"nn", "nno", nullptr, "Norwegian Nynorsk"},
        {"no", "nor", nullptr, "Norwegian"},
        {"nr", "nbl", nullptr, "Southern Ndebele"},
        {"nv", "nav", nullptr, "Navajo, Navaho"},
        {"ny", "nya", nullptr, "Chichewa, Chewa, Nyanja"},
        {"oc", "oci", nullptr, "Occitan"},
        {"oj", "oji", nullptr, "Ojibwe, Ojibwa"},
        {"om", "orm", nullptr, "Oromo"},
        {"or", "ori", nullptr, "Oriya"},
        {"os", "oss", nullptr, "Ossetian, Ossetic"},
        {"pa", "pan", nullptr, "(Eastern) Punjabi"},
        {"pi", "pli", nullptr, "Pāli"},
        {"pl", "pol", nullptr, "Polish"},
        {"ps", "pus", nullptr, "Pashto, Pushto"},
        {"pt", "por", nullptr, "Portuguese"},
        {"qu", "que", nullptr, "Quechua"},
        {"rm", "roh", nullptr, "Romansh"},
        {"rn", "run", nullptr, "Kirundi"},
        {"ro", "ron", "rum", "Romanian"},
        {"ru", "rus", nullptr, "Russian"},
        {"rw", "kin", nullptr, "Kinyarwanda"},
        {"sa", "san", nullptr, "Sanskrit (Saṁskṛta)"},
        {"sc", "srd", nullptr, "Sardinian"},
        {"sd", "snd", nullptr, "Sindhi"},
        {"se", "sme", nullptr, "Northern Sami"},
        {"sg", "sag", nullptr, "Sango"},
        {"si", "sin", nullptr, "Sinhalese, Sinhala"},
        {"sk", "slk", "slo", "Slovak"},
        {"sl", "slv", nullptr, "Slovene"},
        {"sm", "smo", nullptr, "Samoan"},
        {"sn", "sna", nullptr, "Shona"},
        {"so", "som", nullptr, "Somali"},
        {"sq", "sqi", "alb", "Albanian"},
        {"sr", "srp", nullptr, "Serbian"},
        {"ss", "ssw", nullptr, "Swati"},
        {"st", "sot", nullptr, "Southern Sotho"},
        {"su", "sun", nullptr, "Sundanese"},
        {"sv", "swe", nullptr, "Swedish"},
        {"sw", "swa", nullptr, "Swahili"},
        {"ta", "tam", nullptr, "Tamil"},
        {"te", "tel", nullptr, "Telugu"},
        {"tg", "tgk", nullptr, "Tajik"},
        {"th", "tha", nullptr, "Thai"},
        {"ti", "tir", nullptr, "Tigrinya"},
        {"tk", "tuk", nullptr, "Turkmen"},
        {"tl", "tgl", nullptr, "Tagalog"},
        {"tn", "tsn", nullptr, "Tswana"},
        {"to", "ton", nullptr, "Tonga (Tonga Islands)"},
        {"tr", "tur", nullptr, "Turkish"},
        {"ts", "tso", nullptr, "Tsonga"},
        {"tt", "tat", nullptr, "Tatar"},
        {"tw", "twi", nullptr, "Twi"},
        {"ty", "tah", nullptr, "Tahitian"},
        {"ug", "uig", nullptr, "Uyghur"},
        {"uk", "ukr", nullptr, "Ukrainian"},
        {"ur", "urd", nullptr, "Urdu"},
        {"uz", "uzb", nullptr, "Uzbek"},
        {"ve", "ven", nullptr, "Venda"},
        {"vi", "vie", nullptr, "Vietnamese"},
        {"vo", "vol", nullptr, "Volapük"},
        {"wa", "wln", nullptr, "Walloon"},
        {"wo", "wol", nullptr, "Wolof"},
        {"xh", "xho", nullptr, "Xhosa"},
        {"yi", "yid", nullptr, "Yiddish"},
        {"yo", "yor", nullptr, "Yoruba"},
        {"za", "zha", nullptr, "Zhuang, Chuang"},
        {"zh", "zho", "chi", "Chinese"},
        {"zu", "zul", nullptr, "Zulu"},
};

// A region that getDisplayName can put in brackets after the language name.
struct RegionName
{
    // Upper case, and compared exactly as written: the region part of a tag is not case-folded
    // before the search.
    const char *code;
    const char *name;
};

// A region not listed here is dropped from the display name: "en-GB" gives "English (UK)", but
// "en-US" gives just "English".
constexpr RegionName kRegions[] = {
        {"AU", "Australia"}, {"BR", "Brazil"}, {"CA", "Canada"},   {"GB", "UK"},
        {"HK", "Hong Kong"}, {"MX", "Mexico"}, {"PT", "Portugal"}, {"TW", "Taiwan"},
};

// Hash lookups over the two tables. The language maps hold pointers into kLanguages, which has
// static storage, so the pointers stay valid for the whole run and nothing has to be freed.
struct Indexes
{
    QHash<QString, const LanguageEntry *> byTwoLetter;
    QHash<QString, const LanguageEntry *> byT;
    // Holds just the rows with a separate B code, such as "ger" for German; for the others the T
    // code serves both.
    QHash<QString, const LanguageEntry *> byB;
    QHash<QString, QString> regions;

    // Fills the maps from the tables. QHash::insert replaces the value of a key already there, so
    // a code repeated within one column would leave the later row as the one found.
    Indexes()
    {
        // The loop variable must stay a reference: its address is stored, and the address of a
        // copy would dangle after the iteration.
        for (const LanguageEntry &e : kLanguages) {
            byTwoLetter.insert(QLatin1String(e.iso6391), &e);
            byT.insert(QLatin1String(e.iso6392T), &e);
            if (e.iso6392B)
                byB.insert(QLatin1String(e.iso6392B), &e);
        }
        for (const RegionName &r : kRegions)
            regions.insert(QLatin1String(r.code), QString::fromUtf8(r.name));
    }
};

// The one shared instance, built by the first caller. C++ makes the initialisation of a local
// static thread-safe, and the object is const afterwards, so concurrent lookups need no lock.
const Indexes &indexes()
{
    static const Indexes i;
    return i;
}

// The row for a bare code, or null. Surrounding white space and case do not matter: " GER "
// becomes "ger", misses the two-letter and T maps, and is found in the B map as German. An empty
// text or a whole tag such as "pt-br" matches no key and gives null.
const LanguageEntry *resolve(const QString &code)
{
    const QString key = code.trimmed().toLower();
    const Indexes &i = indexes();
    // QHash::value returns a default-constructed value for a missing key, here a null pointer, so
    // one search both tests and fetches. A code present in both the T and B maps would resolve as
    // a T code, because that map is asked first.
    if (const LanguageEntry *e = i.byTwoLetter.value(key))
        return e;
    if (const LanguageEntry *e = i.byT.value(key))
        return e;
    // Goes from the B row to its two-letter code and looks that up again. Two-letter codes are
    // unique in the table, so this ends at the same row.
    if (const LanguageEntry *e = i.byB.value(key))
        return i.byTwoLetter.value(QLatin1String(e->iso6391));
    return nullptr;
}

} // namespace

std::optional<QString> LanguageCodes::getLanguageName(const QString &code)
{
    if (const LanguageEntry *e = resolve(code))
        return QString::fromUtf8(e->name);
    return std::nullopt;
}

// Splits at hyphens only; "pt_BR" counts as one unknown code and comes back unchanged.
QString LanguageCodes::getDisplayName(const QString &code)
{
    if (code.isEmpty())
        return code;
    // value_or falls back to the text as passed in, not to its trimmed or lower-cased form.
    if (!code.contains(QLatin1Char('-')))
        return getLanguageName(code).value_or(code);
    const QStringList parts = code.split(QLatin1Char('-'));
    // An unknown language keeps its own text and can still get a region: "xx-CA" gives "xx
    // (Canada)".
    const QString name = getLanguageName(parts.first()).value_or(parts.first());
    if (parts.size() >= 2) {
        // Only the second part is tried as a region, so "zh-Hant-TW" gives "Chinese". Both calls
        // of indexes() return the same object, which makes the iterator comparison below valid.
        const auto region = indexes().regions.constFind(parts.at(1));
        if (region != indexes().regions.constEnd())
            return name + QStringLiteral(" (") + *region + QLatin1Char(')');
    }
    return name;
}

// The input comes first even when nothing resolves, so the list is never empty. "ger" gives "ger",
// "de", "deu"; "EN" gives "en", "eng"; "pt-BR" gives only "pt-br", as tags are not split here.
QStringList LanguageCodes::getVariations(const QString &code)
{
    QStringList variations{code.trimmed().toLower()};
    // Skips a code already listed, which happens when the input is itself one of the row's codes.
    // The linear search is cheap: the list holds four texts at most.
    const auto add = [&variations](const QString &text) {
        if (!variations.contains(text))
            variations.append(text);
    };
    if (const LanguageEntry *e = resolve(code)) {
        add(QLatin1String(e->iso6391));
        add(QLatin1String(e->iso6392T));
        if (e->iso6392B)
            add(QLatin1String(e->iso6392B));
    }
    return variations;
}

std::optional<QString> LanguageCodes::getIso6391Code(const QString &code)
{
    // Static, so the pattern is compiled once and not on each call.
    static const QRegularExpression separator(QStringLiteral("[-_]"));
    const QString normalized = code.trimmed().toLower();
    // The part before the first hyphen or underscore, or the whole text when there is neither.
    // "por-BR" becomes "por", which resolves to "pt". A text that starts with a separator yields
    // an empty part and so no code.
    const QString language = normalized.section(separator, 0, 0);
    if (language.isEmpty())
        return std::nullopt;
    if (const LanguageEntry *e = resolve(language))
        return QString::fromLatin1(e->iso6391);
    return std::nullopt;
}

// Builds a new list on each call, which the caller may change freely.
QList<QPair<QString, QString>> LanguageCodes::getAllLanguages()
{
    QList<QPair<QString, QString>> all;
    all.reserve(int(std::size(kLanguages)));
    for (const LanguageEntry &e : kLanguages)
        all.append({QString::fromLatin1(e.iso6391), QString::fromUtf8(e.name)});
    // QString's operator< compares code units, not by locale rules: "(Eastern) Punjabi" comes
    // before the names that start with a letter, and "Māori" after "Mongolian", since ā has a
    // higher value than o. Being stable, the sort would keep equal names in table order.
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    return all;
}

} // namespace zorvan
