#pragma once

#include "app/media/loading/standard_paginated_view.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/lists/base_media_list_detail_screen.h"

#include <QtQml/qqmlregistration.h>

namespace zorvan {

// Every title of one server crediting one person: a header (photo, name,
// role, title count) over a paged grid, no app-bar actions, so Back on a tile
// closes the page. The client is exactly the person's server's (no fall-back).
// ActorMediaScreen.qml draws it. UI thread only.
class ActorMediaScreenState : public BaseMediaListDetailScreen, public StandardPaginatedView<MediaItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the media detail page")
    Q_PROPERTY(QString actorName READ title CONSTANT)
    Q_PROPERTY(QString role READ role CONSTANT)
    Q_PROPERTY(QString thumbPath READ thumbPath CONSTANT)
    Q_PROPERTY(QString serverId READ serverId CONSTANT)
    // "{n} title(s)" once loaded with titles, else "".
    Q_PROPERTY(QString titleCount READ titleCount NOTIFY changed)

public:
    static constexpr int pageSize = 200;

    ActorMediaScreenState(DetailPageEnvironment &environment, ActorMediaRequest request, QObject *parent = nullptr);
    ~ActorMediaScreenState() override;

    void unmount() override;
    const ActorMediaRequest &request() const { return m_request; }

    ListPageSubject subject() const override;
    QString title() const override { return m_request.actorName; }
    QString role() const { return m_request.role.value_or(QString()); }
    QString thumbPath() const { return m_request.thumbPath.value_or(QString()); }
    QString serverId() const { return m_request.serverId; }
    QString titleCount() const;
    QString emptyMessage() const override;
    QCoro::Task<void> loadItems() override;

    int cellCount() const override { return paginationTotalCount(); }
    std::optional<MediaItem> itemAt(int index) const override;
    void onSkeletonVisible(int index) override { ensureIndexLoaded(index, pageSize); }
    void updateItemInLists(const QString &globalKey, const MediaItem &item) override;

protected:
    QList<DetailAppBarAction> getAppBarActions() const override { return {}; }
    bool hasItems() const override { return paginationTotalCount() > 0; }

    QCoro::Task<LibraryPage<MediaItem>> fetchPage(int start, int count, AbortController *abort) override;
    void onPageLoaded(int, const QList<MediaItem> &) override { markNeedsBuild(); }
    void onPaginationStateChanged() override { markNeedsBuild(); }
    bool isPaginationHostMounted() const override { return isMounted(); }
    void scheduleAfterFrame(std::function<void()> action) override { environment().afterNextFrame(std::move(action)); }
    void applyStandardViewState(StandardPaginatedViewState<MediaItem> state) override;

private:
    ActorMediaRequest m_request;
};

} // namespace zorvan
