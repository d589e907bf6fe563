#pragma once

#include "app/media/loading/library_query.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

struct FiltersBottomSheetInputs
{
    QList<MediaFilter> filters;
    QMap<QString, QString> currentFilters;
    std::function<void(const QMap<QString, QString> &)> onFiltersChanged;
    QString serverId;
    QString libraryKey;
    std::function<QCoro::Task<QList<MediaFilterValue>>(MediaFilter)> onLoadFilterValues;
    std::function<void()> onBack;
    std::optional<QHash<QString, QList<MediaFilterValue>>> preloadedFilterValues;
    // Closes the overlay sheet host the sheet is shown in.
    std::function<void()> close;
    // Where the titles of picked values are kept for later sheets (the
    // context's); none: the sheet keeps them itself.
    FilterValueTitles *valueTitles = nullptr;
};

// A library's server-side filters in two views of one page: the filter list
// (switches for on/off filters, value filters with their chosen value) and
// the values of one filter, loaded on demand or taken from the preloaded
// table. Every change hands the new filter map to the host at once and
// closes the sheet. FiltersBottomSheet.qml draws it. UI thread only.
class FiltersBottomSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    // The values view shows its values once they are ready.
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    Q_PROPERTY(ValuesState valuesState READ valuesState NOTIFY valuesChanged)
    Q_PROPERTY(QString title READ title NOTIFY viewChanged)
    Q_PROPERTY(bool showClearAll READ showClearAll NOTIFY rowsChanged)
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rowsModel CONSTANT)
    Q_PROPERTY(zorvan::KeyedListModel *valueRows READ valueRowsModel CONSTANT)
    Q_PROPERTY(QString valuesError READ valuesErrorText NOTIFY valuesChanged)
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY viewChanged)

public:
    // The filter list, or the values of the selected filter.
    enum class View { list, values };
    Q_ENUM(View)
    enum class ValuesState { loading, error, ready };
    Q_ENUM(ValuesState)

    FiltersBottomSheetState(const i18n::Translations &texts, FiltersBottomSheetInputs inputs,
                            QObject *parent = nullptr);
    ~FiltersBottomSheetState() override;

    // The host hands the sheet new inputs.
    void reconfigure(FiltersBottomSheetInputs inputs);

    const QList<MediaFilter> &sortedFilters() const { return m_sortedFilters; }
    const QMap<QString, QString> &workingFilters() const { return m_workingFilters; }
    const std::optional<MediaFilter> &selectedFilter() const { return m_selectedFilter; }
    const QList<MediaFilterValue> &filterValues() const { return m_filterValues; }
    bool isLoadingValues() const { return m_isLoadingValues; }
    const std::optional<QString> &valuesError() const { return m_valuesError; }
    int loadGeneration() const { return int(m_life.generation()); }
    // The row of the current value in the values list (after "All"); none without one.
    std::optional<int> currentValueIndex() const { return m_currentValueIndex; }

    View view() const { return m_selectedFilter ? View::values : View::list; }
    ValuesState valuesState() const;
    QString title() const;
    bool showClearAll() const { return !m_selectedFilter && !m_workingFilters.isEmpty(); }
    QVariantList rows() const;
    KeyedListModel *rowsModel() const { return m_rowsModel; }
    QVariantList valueRows() const;
    KeyedListModel *valueRowsModel() const { return m_valueRowsModel; }
    QString valuesErrorText() const { return m_valuesError.value_or(QString()); }
    bool hasBack() const { return m_selectedFilter || m_inputs.onBack; }
    QString displayNameFor(const MediaFilter &filter) const;

    // Filter list: a switch toggled, a value filter opened.
    Q_INVOKABLE void setBooleanFilter(int row, bool on);
    Q_INVOKABLE void openFilter(int row);
    QCoro::Task<> loadFilterValues(MediaFilter filter);
    // Values view: "All" (-1) or a value chosen.
    Q_INVOKABLE void chooseValue(int valueIndex);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void clearFilters();
    // The header's back arrow or the back key.
    Q_INVOKABLE void back();
    void goBack();
    // The page that draws the sheet (FiltersBottomSheet.qml), whose host
    // moves the keys' focus to the first row of each view the sheet shows.
    Q_INVOKABLE void attachPage(QQuickItem *page) { m_page = page; }

    static QString extractFilterValue(const QString &valueKey, const QString &filterKey);
    QString cacheKey(const QString &filterKey, const QString &value) const;
    static bool isBooleanFilter(const MediaFilter &filter) { return filter.filterType == QLatin1String("boolean"); }
    static QList<MediaFilter> sortFilters(const QList<MediaFilter> &filters);

Q_SIGNALS:
    // Each only when one of its section's values changed: the view shown,
    // the chosen filter's values, the list of filters.
    void viewChanged();
    void valuesChanged();
    void rowsChanged();

private:
    void notifySections() { m_sections.notify(); }
    QVariantList viewSection() const { return {QVariant::fromValue(view()), title(), hasBack()}; }
    QVariantList valuesSection() const { return {QVariant::fromValue(valuesState()), valueRows(), valuesErrorText()}; }
    QVariantList rowsSection() const { return {rows(), showClearAll()}; }
    void applyFilters();
    // In keyboard mode, after the next frame: the first row of the view now
    // shown (the sheet itself while the values load) takes the focus, so
    // the keys stay in the sheet when the view they were on goes.
    void requestInitialFocus();
    bool isCurrentFilterValuesLoad(const LifeGuard::Token &load, const QString &serverId, const QString &libraryKey,
                                   const std::optional<QString> &filterKey) const;

    FilterValueTitles &valueTitles() { return m_inputs.valueTitles ? *m_inputs.valueTitles : m_ownValueTitles; }
    const FilterValueTitles &valueTitles() const
    {
        return m_inputs.valueTitles ? *m_inputs.valueTitles : m_ownValueTitles;
    }

    const i18n::Translations &m_texts;
    FiltersBottomSheetInputs m_inputs;
    FilterValueTitles m_ownValueTitles; // without titles in the inputs
    QMap<QString, QString> m_workingFilters;
    QList<MediaFilter> m_sortedFilters;
    std::optional<MediaFilter> m_selectedFilter;
    QList<MediaFilterValue> m_filterValues;
    bool m_isLoadingValues = false;
    std::optional<QString> m_valuesError;
    std::optional<int> m_currentValueIndex;
    NotifySections<FiltersBottomSheetState> m_sections{
            *this,
            {{&FiltersBottomSheetState::viewSection, &FiltersBottomSheetState::viewChanged},
             {&FiltersBottomSheetState::valuesSection, &FiltersBottomSheetState::valuesChanged},
             {&FiltersBottomSheetState::rowsSection, &FiltersBottomSheetState::rowsChanged}}};
    LifeGuard m_life;
    KeyedListModel *m_rowsModel = nullptr;
    KeyedListModel *m_valueRowsModel = nullptr;
    QPointer<QQuickItem> m_page;
};

} // namespace zorvan
