#pragma once

#include "app/iptv/core/models/iptv_models.h"

#include <QString>

namespace zorvan {

class IptvDb;

// The live search across every playlist: programmes whose titles match the
// query on the air at `nowMs` or starting within six hours (60 hits each) and
// channels whose names hold it (30 hits, with the programme on at `nowMs`),
// each list with one hit per channel. A query shorter than two characters
// once trimmed answers empty lists without reading the database. Database
// errors are not caught.
LiveSearchResults searchLive(IptvDb &db, const QString &query, qint64 nowMs);

} // namespace zorvan
