#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace zorvan {

// What every MDBList API call carries.
struct MdblistConstants
{
    // Accept "application/json", User-Agent "ombrix/2", and
    // "Authorization: Bearer <token>" when a token is given.
    static QMap<QString, QString> headers(const std::optional<QString> &accessToken = std::nullopt);
};

} // namespace zorvan
