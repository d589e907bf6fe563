#include "app/utils/session_identifier.h"

#include <random>

namespace zorvan {

QString generateSessionIdentifier()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int alphabetSize = int(sizeof(alphabet)) - 1;
    std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, alphabetSize - 1);
    QString id(24, Qt::Uninitialized);
    for (QChar &c : id)
        c = QLatin1Char(alphabet[pick(generator)]);
    return id;
}

} // namespace zorvan
