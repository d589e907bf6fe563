#pragma once

#include "app/iptv/core/xtream/json_array_splitter.h"
#include "app/iptv/core/xtream/xtream.h"

#include <functional>
#include <memory>

namespace zorvan {

class JsonParserPool;

// Reads a panel's "get_live_streams" list while it downloads: every element
// the splitter cuts is decoded on its own, and each live stream reaches the
// handler inside `add`. Elements that are not live streams are skipped; a
// list that is not a JSON array fails (IptvUnexpectedResponse, from `add`
// or `close`). One parser serves one download, on one thread.
class XtreamStreamParser
{
public:
    using StreamHandler = std::function<void(const XtreamStream &stream)>;

    explicit XtreamStreamParser(StreamHandler onStream);
    ~XtreamStreamParser();
    XtreamStreamParser(const XtreamStreamParser &) = delete;
    XtreamStreamParser &operator=(const XtreamStreamParser &) = delete;

    void add(QByteArrayView chunk);
    void close();

private:
    StreamHandler m_onStream;
    // One decoder for every element of the list.
    std::shared_ptr<JsonParserPool> m_decoders;
    JsonArraySplitter m_splitter;
};

} // namespace zorvan
