#pragma once

#include <QPointer>

#include <memory>

namespace zorvan {

class FocusNode;
class FrameScheduler;

// A list that must not take focus while its host says so (the downloads
// lists): when the host's flag goes from set to clear, the first item takes
// the focus one frame later, if it still can. UI thread only.
class UnsuppressFocusFirstMixin
{
public:
    UnsuppressFocusFirstMixin(FrameScheduler &frames, bool suppressed);
    virtual ~UnsuppressFocusFirstMixin();

    // The host's new configuration.
    void updateSuppression(bool suppressed);
    FocusNode *firstItemFocusNode() const { return m_firstItem; }
    void setFirstItemFocusNode(FocusNode *node) { m_firstItem = node; }

private:
    FrameScheduler &m_frames;
    QPointer<FocusNode> m_firstItem;
    bool m_suppressed;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvan
