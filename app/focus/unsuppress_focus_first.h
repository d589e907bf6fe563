#pragma once

#include "app/utils/async/life_guard.h"

#include <QString>

#include <memory>

class QQuickItem;

namespace zorvan {

class FocusNode;
class FrameScheduler;

// A list that must not take focus while its host says so (the downloads
// lists): when the host's flag goes from set to clear, the first item takes
// the focus one frame later, if it still can. The first item's node is the
// mixin's own, made on first use with the label "<list name>_firstItem"
// ("DownloadsGrid_firstItem") and released with the mixin; like the grid's
// nodes it is attached to a bare Item the mixin owns, which the first item
// places inside itself (`anchor.parent = cell`). UI thread only.
class UnsuppressFocusFirstMixin
{
public:
    UnsuppressFocusFirstMixin(FrameScheduler &frames, QString listName, bool suppressed);
    virtual ~UnsuppressFocusFirstMixin();
    UnsuppressFocusFirstMixin(const UnsuppressFocusFirstMixin &) = delete;
    UnsuppressFocusFirstMixin &operator=(const UnsuppressFocusFirstMixin &) = delete;

    // The host's new configuration.
    void updateSuppression(bool suppressed);
    FocusNode *firstItemFocusNode();
    QQuickItem *firstItemFocusAnchor();

private:
    FrameScheduler &m_frames;
    QString m_listName;
    std::unique_ptr<QQuickItem> m_anchor;
    bool m_suppressed;
    LifeGuard m_life;
};

} // namespace zorvan
