#include "app/utils/text/country_codes.h"

#include <QHash>

namespace zorvan {

namespace {

struct CountryRow
{
    const char *code;
    const char *name;
};

// The ISO 3166-1 alpha-2 codes with English short names.
constexpr CountryRow kCountries[] = {
        {"AD", "Andorra"},
        {"AE", "United Arab Emirates"},
        {"AF", "Afghanistan"},
        {"AG", "Antigua and Barbuda"},
        {"AI", "Anguilla"},
        {"AL", "Albania"},
        {"AM", "Armenia"},
        {"AO", "Angola"},
        {"AQ", "Antarctica"},
        {"AR", "Argentina"},
        {"AS", "American Samoa"},
        {"AT", "Austria"},
        {"AU", "Australia"},
        {"AW", "Aruba"},
        {"AX", "Åland Islands"},
        {"AZ", "Azerbaijan"},
        {"BA", "Bosnia and Herzegovina"},
        {"BB", "Barbados"},
        {"BD", "Bangladesh"},
        {"BE", "Belgium"},
        {"BF", "Burkina Faso"},
        {"BG", "Bulgaria"},
        {"BH", "Bahrain"},
        {"BI", "Burundi"},
        {"BJ", "Benin"},
        {"BL", "Saint Barthélemy"},
        {"BM", "Bermuda"},
        {"BN", "Brunei"},
        {"BO", "Bolivia"},
        {"BQ", "Bonaire, Sint Eustatius and Saba"},
        {"BR", "Brazil"},
        {"BS", "Bahamas"},
        {"BT", "Bhutan"},
        {"BV", "Bouvet Island"},
        {"BW", "Botswana"},
        {"BY", "Belarus"},
        {"BZ", "Belize"},
        {"CA", "Canada"},
        {"CC", "Cocos (Keeling) Islands"},
        {"CD", "DR Congo"},
        {"CF", "Central African Republic"},
        {"CG", "Congo"},
        {"CH", "Switzerland"},
        {"CI", "Côte d'Ivoire"},
        {"CK", "Cook Islands"},
        {"CL", "Chile"},
        {"CM", "Cameroon"},
        {"CN", "China"},
        {"CO", "Colombia"},
        {"CR", "Costa Rica"},
        {"CU", "Cuba"},
        {"CV", "Cabo Verde"},
        {"CW", "Curaçao"},
        {"CX", "Christmas Island"},
        {"CY", "Cyprus"},
        {"CZ", "Czechia"},
        {"DE", "Germany"},
        {"DJ", "Djibouti"},
        {"DK", "Denmark"},
        {"DM", "Dominica"},
        {"DO", "Dominican Republic"},
        {"DZ", "Algeria"},
        {"EC", "Ecuador"},
        {"EE", "Estonia"},
        {"EG", "Egypt"},
        {"EH", "Western Sahara"},
        {"ER", "Eritrea"},
        {"ES", "Spain"},
        {"ET", "Ethiopia"},
        {"FI", "Finland"},
        {"FJ", "Fiji"},
        {"FK", "Falkland Islands"},
        {"FM", "Micronesia"},
        {"FO", "Faroe Islands"},
        {"FR", "France"},
        {"GA", "Gabon"},
        {"GB", "United Kingdom"},
        {"GD", "Grenada"},
        {"GE", "Georgia"},
        {"GF", "French Guiana"},
        {"GG", "Guernsey"},
        {"GH", "Ghana"},
        {"GI", "Gibraltar"},
        {"GL", "Greenland"},
        {"GM", "Gambia"},
        {"GN", "Guinea"},
        {"GP", "Guadeloupe"},
        {"GQ", "Equatorial Guinea"},
        {"GR", "Greece"},
        {"GS", "South Georgia and the South Sandwich Islands"},
        {"GT", "Guatemala"},
        {"GU", "Guam"},
        {"GW", "Guinea-Bissau"},
        {"GY", "Guyana"},
        {"HK", "Hong Kong"},
        {"HM", "Heard Island and McDonald Islands"},
        {"HN", "Honduras"},
        {"HR", "Croatia"},
        {"HT", "Haiti"},
        {"HU", "Hungary"},
        {"ID", "Indonesia"},
        {"IE", "Ireland"},
        {"IL", "Israel"},
        {"IM", "Isle of Man"},
        {"IN", "India"},
        {"IO", "British Indian Ocean Territory"},
        {"IQ", "Iraq"},
        {"IR", "Iran"},
        {"IS", "Iceland"},
        {"IT", "Italy"},
        {"JE", "Jersey"},
        {"JM", "Jamaica"},
        {"JO", "Jordan"},
        {"JP", "Japan"},
        {"KE", "Kenya"},
        {"KG", "Kyrgyzstan"},
        {"KH", "Cambodia"},
        {"KI", "Kiribati"},
        {"KM", "Comoros"},
        {"KN", "Saint Kitts and Nevis"},
        {"KP", "North Korea"},
        {"KR", "South Korea"},
        {"KW", "Kuwait"},
        {"KY", "Cayman Islands"},
        {"KZ", "Kazakhstan"},
        {"LA", "Laos"},
        {"LB", "Lebanon"},
        {"LC", "Saint Lucia"},
        {"LI", "Liechtenstein"},
        {"LK", "Sri Lanka"},
        {"LR", "Liberia"},
        {"LS", "Lesotho"},
        {"LT", "Lithuania"},
        {"LU", "Luxembourg"},
        {"LV", "Latvia"},
        {"LY", "Libya"},
        {"MA", "Morocco"},
        {"MC", "Monaco"},
        {"MD", "Moldova"},
        {"ME", "Montenegro"},
        {"MF", "Saint Martin (French part)"},
        {"MG", "Madagascar"},
        {"MH", "Marshall Islands"},
        {"MK", "North Macedonia"},
        {"ML", "Mali"},
        {"MM", "Myanmar"},
        {"MN", "Mongolia"},
        {"MO", "Macao"},
        {"MP", "Northern Mariana Islands"},
        {"MQ", "Martinique"},
        {"MR", "Mauritania"},
        {"MS", "Montserrat"},
        {"MT", "Malta"},
        {"MU", "Mauritius"},
        {"MV", "Maldives"},
        {"MW", "Malawi"},
        {"MX", "Mexico"},
        {"MY", "Malaysia"},
        {"MZ", "Mozambique"},
        {"NA", "Namibia"},
        {"NC", "New Caledonia"},
        {"NE", "Niger"},
        {"NF", "Norfolk Island"},
        {"NG", "Nigeria"},
        {"NI", "Nicaragua"},
        {"NL", "Netherlands, Kingdom of the"},
        {"NO", "Norway"},
        {"NP", "Nepal"},
        {"NR", "Nauru"},
        {"NU", "Niue"},
        {"NZ", "New Zealand"},
        {"OM", "Oman"},
        {"PA", "Panama"},
        {"PE", "Peru"},
        {"PF", "French Polynesia"},
        {"PG", "Papua New Guinea"},
        {"PH", "Philippines"},
        {"PK", "Pakistan"},
        {"PL", "Poland"},
        {"PM", "Saint Pierre and Miquelon"},
        {"PN", "Pitcairn"},
        {"PR", "Puerto Rico"},
        {"PS", "Palestine"},
        {"PT", "Portugal"},
        {"PW", "Palau"},
        {"PY", "Paraguay"},
        {"QA", "Qatar"},
        {"RE", "Réunion"},
        {"RO", "Romania"},
        {"RS", "Serbia"},
        {"RU", "Russia"},
        {"RW", "Rwanda"},
        {"SA", "Saudi Arabia"},
        {"SB", "Solomon Islands"},
        {"SC", "Seychelles"},
        {"SD", "Sudan"},
        {"SE", "Sweden"},
        {"SG", "Singapore"},
        {"SH", "Saint Helena, Ascension and Tristan da Cunha"},
        {"SI", "Slovenia"},
        {"SJ", "Svalbard and Jan Mayen"},
        {"SK", "Slovakia"},
        {"SL", "Sierra Leone"},
        {"SM", "San Marino"},
        {"SN", "Senegal"},
        {"SO", "Somalia"},
        {"SR", "Suriname"},
        {"SS", "South Sudan"},
        {"ST", "Sao Tome and Principe"},
        {"SV", "El Salvador"},
        {"SX", "Sint Maarten (Dutch part)"},
        {"SY", "Syria"},
        {"SZ", "Eswatini"},
        {"TC", "Turks and Caicos Islands"},
        {"TD", "Chad"},
        {"TF", "French Southern Territories"},
        {"TG", "Togo"},
        {"TH", "Thailand"},
        {"TJ", "Tajikistan"},
        {"TK", "Tokelau"},
        {"TL", "Timor-Leste"},
        {"TM", "Turkmenistan"},
        {"TN", "Tunisia"},
        {"TO", "Tonga"},
        {"TR", "Türkiye"},
        {"TT", "Trinidad and Tobago"},
        {"TV", "Tuvalu"},
        {"TW", "Taiwan"},
        {"TZ", "Tanzania"},
        {"UA", "Ukraine"},
        {"UG", "Uganda"},
        {"UM", "United States Minor Outlying Islands"},
        {"US", "United States"},
        {"UY", "Uruguay"},
        {"UZ", "Uzbekistan"},
        {"VA", "Vatican City"},
        {"VC", "Saint Vincent and the Grenadines"},
        {"VE", "Venezuela"},
        {"VG", "British Virgin Islands"},
        {"VI", "U.S. Virgin Islands"},
        {"VN", "Vietnam"},
        {"VU", "Vanuatu"},
        {"WF", "Wallis and Futuna"},
        {"WS", "Samoa"},
        {"YE", "Yemen"},
        {"YT", "Mayotte"},
        {"ZA", "South Africa"},
        {"ZM", "Zambia"},
        {"ZW", "Zimbabwe"},
};

// Further names and spellings the catalogue sources use.
constexpr CountryRow kAliases[] = {
        {"america", "US"},
        {"bolivia, plurinational state of", "BO"},
        {"britain", "GB"},
        {"brunei darussalam", "BN"},
        {"burma", "MM"},
        {"cape verde", "CV"},
        {"congo, democratic republic of the", "CD"},
        {"czech republic", "CZ"},
        {"east timor", "TL"},
        {"england", "GB"},
        {"falkland islands (malvinas)", "FK"},
        {"great britain", "GB"},
        {"holy see", "VA"},
        {"hong kong sar china", "HK"},
        {"iran, islamic republic of", "IR"},
        {"ivory coast", "CI"},
        {"korea, democratic people's republic of", "KP"},
        {"korea, republic of", "KR"},
        {"lao people's democratic republic", "LA"},
        {"macao sar china", "MO"},
        {"macedonia", "MK"},
        {"micronesia, federated states of", "FM"},
        {"moldova, republic of", "MD"},
        {"palestine, state of", "PS"},
        {"russian federation", "RU"},
        {"swaziland", "SZ"},
        {"syrian arab republic", "SY"},
        {"taiwan, province of china", "TW"},
        {"tanzania, united republic of", "TZ"},
        {"the netherlands", "NL"},
        {"u.k.", "GB"},
        {"u.s.a.", "US"},
        {"uk", "GB"},
        {"united kingdom of great britain and northern ireland", "GB"},
        {"united states of america", "US"},
        {"us", "US"},
        {"usa", "US"},
        {"venezuela, bolivarian republic of", "VE"},
        {"viet nam", "VN"},
        {"virgin islands (british)", "VG"},
        {"virgin islands (u.s.)", "VI"},
};

struct Tables
{
    QHash<QString, QString> names; // code -> name
    QHash<QString, QString> aliases; // lower-case name or alias -> code

    Tables()
    {
        for (const CountryRow &c : kCountries) {
            const QString name = QString::fromUtf8(c.name);
            names.insert(QLatin1String(c.code), name);
            aliases.insert(name.toLower(), QLatin1String(c.code));
        }
        for (const CountryRow &a : kAliases)
            aliases.insert(QString::fromUtf8(a.code), QLatin1String(a.name));
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

std::optional<QString> CountryCodes::getCountryCode(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const Tables &t = tables();
    if (trimmed.size() == 2) {
        const QString upper = trimmed.toUpper();
        if (t.names.contains(upper))
            return upper;
    }
    const auto alias = t.aliases.constFind(trimmed.toLower());
    if (alias != t.aliases.constEnd())
        return *alias;
    return std::nullopt;
}

QString CountryCodes::normalizeCode(const QString &text)
{
    return getCountryCode(text).value_or(text.toUpper().trimmed());
}

std::optional<QString> CountryCodes::getCountryName(const QString &code)
{
    const QString key = code.toUpper().trimmed();
    if (key.size() != 2)
        return std::nullopt;
    const auto name = tables().names.constFind(key);
    if (name == tables().names.constEnd())
        return std::nullopt;
    return *name;
}

QString CountryCodes::getDisplayName(const QString &code)
{
    return getCountryName(code).value_or(code.toUpper().trimmed());
}

} // namespace zorvan
