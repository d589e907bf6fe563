#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The switch of ContentStateBuilder.qml between loading, error, empty and the
// page's own content, over the page's loading flag, error text and item count.
class ContentStateBuilderState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading MEMBER m_isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage MEMBER m_errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(int itemCount MEMBER m_itemCount NOTIFY itemCountChanged)
    // Told with each input's change.
    Q_PROPERTY(ContentState contentState READ contentState NOTIFY contentStateChanged)

public:
    // What a list page shows: a spinner while the first load runs, the error
    // while nothing is loaded, the content whenever there are items (also
    // while a refresh runs or after it failed, so the old content stays), else
    // the empty state.
    enum class ContentState { loading, error, content, empty };
    Q_ENUM(ContentState)

    explicit ContentStateBuilderState(QQuickItem *parent = nullptr);
    ContentState contentState() const;

Q_SIGNALS:
    void isLoadingChanged();
    void errorMessageChanged();
    void itemCountChanged();
    void contentStateChanged();

private:
    bool m_isLoading = false;
    QString m_errorMessage;
    int m_itemCount = 0;
};

using ContentState = ContentStateBuilderState::ContentState;

ContentState contentStateFor(bool isLoading, const QString &errorMessage, int itemCount);

} // namespace zorvan
