#pragma once

#include "app/media/loading/standard_paginated_view.h"
#include "app/screens/lists/base_media_list_detail_screen.h"

#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The page of one server collection: its members as a paged grid (pages of
// 200 fetched as their skeleton cells come into view), and play, shuffle,
// download or sync rule, and delete. It closes with true after deleting the
// collection. CollectionDetailScreen.qml draws it. UI thread only.
class CollectionDetailScreenState : public BaseMediaListDetailScreen, public StandardPaginatedView<MediaItem>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the item navigation")

public:
    static constexpr int pageSize = 200;

    CollectionDetailScreenState(DetailPageEnvironment &environment, MediaItem collection, QObject *parent = nullptr);
    ~CollectionDetailScreenState() override;

    void unmount() override;
    const MediaItem &collection() const { return m_collection; }

    ListPageSubject subject() const override { return m_collection; }
    QString title() const override;
    QString emptyMessage() const override;
    QCoro::Task<void> loadItems() override;

    int cellCount() const override { return paginationTotalCount(); }
    std::optional<MediaItem> itemAt(int index) const override;
    void onSkeletonVisible(int index) override { ensureIndexLoaded(index, pageSize); }
    // Square when every loaded member is an artist, album or track.
    std::optional<CardShape> cardShape() const override;
    std::optional<QString> collectionId() const override { return m_collection.id(); }
    void updateItemInLists(const QString &globalKey, const MediaItem &item) override;

    QCoro::Task<void> downloadCollection();
    QCoro::Task<void> deleteCollection();

protected:
    QList<DetailAppBarAction> getAppBarActions() const override;
    bool hasItems() const override { return paginationTotalCount() > 0; }

    // The loader.
    QCoro::Task<LibraryPage<MediaItem>> fetchPage(int start, int count, AbortController *abort) override;
    void onPageLoaded(int start, const QList<MediaItem> &items) override;
    void onPaginationStateChanged() override { markNeedsBuild(); }
    bool isPaginationHostMounted() const override { return isMounted(); }
    void scheduleAfterFrame(std::function<void()> action) override { environment().afterNextFrame(std::move(action)); }
    void applyStandardViewState(StandardPaginatedViewState<MediaItem> state) override;

private:
    MediaItem m_collection;
};

} // namespace zorvan
