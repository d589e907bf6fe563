/*
 * Works out how the browse tab's cards look from the grouping and the settings, and keeps the
 * height of a list row. The look is computed at each read; a stored snapshot serves only to tell
 * which signals refresh() has to send. The row height is an estimate until a measured one is
 * reported, and that measurement holds only for the density, shape and artwork it was taken with.
 * New heights are also handed to the scroll object.
 */
#include "app/screens/libraries/tabs/library_browse_layout.h"

#include "app/media/items/episode_options.h"
#include "app/screens/libraries/tabs/library_browse_options.h"
#include "app/screens/libraries/tabs/library_browse_scroll.h"
#include "app/screens/libraries/tabs/library_tab_environment.h"
#include "app/utils/enum_names.h"
#include "app/widgets/cards/media_card_layouts.h"

namespace zorvan {

namespace {

// The groupings whose cards are square.
bool isMusicLibraryGrouping(const QString &grouping)
{
    return grouping == QLatin1String("artists") || grouping == QLatin1String("albums")
            || grouping == QLatin1String("tracks");
}

} // namespace

LibraryBrowseLayout::LibraryBrowseLayout(LibraryTabEnvironment &environment, const LibraryBrowseOptions &options,
                                         LibraryBrowseScroll &scroll, QObject *parent)
    : QObject(parent), m_environment(environment), m_options(options), m_scroll(scroll)
{
    // The look at the start, so that the first refresh() signals only what has changed since.
    m_shown = {.listMode = listMode(),
               .cardShape = cardShape(),
               .wideArtwork = wideArtwork(),
               .fullCardLayout = fullCardLayout()};
}

LibraryBrowseLayout::~LibraryBrowseLayout() = default;

bool LibraryBrowseLayout::listMode() const
{
    return m_environment.listViewMode();
}

int LibraryBrowseLayout::density() const
{
    return m_environment.libraryDensity();
}

// No value means that the grouping asks for no particular shape; QML gets it as an empty name.
std::optional<CardShape> LibraryBrowseLayout::cardShape() const
{
    if (isMusicLibraryGrouping(m_options.grouping()))
        return CardShape::square;
    return std::nullopt;
}

QString LibraryBrowseLayout::cardShapeName() const
{
    const std::optional<CardShape> shape = cardShape();
    return shape ? enumName(*shape) : QString();
}

// Both must hold: the episodes grouping, and the setting that shows an episode by its thumbnail.
bool LibraryBrowseLayout::wideArtwork() const
{
    return m_options.grouping() == QLatin1String("episodes")
            && m_environment.episodePosterMode() == int(EpisodePosterMode::episodeThumbnail);
}

bool LibraryBrowseLayout::fullCardLayout() const
{
    return m_environment.isTv() && m_environment.tvFullCardLayout() && !isMusicLibraryGrouping(m_options.grouping());
}

double LibraryBrowseLayout::listRowExtent() const
{
    return m_measuredListRowHeight.value_or(
            MediaCardListLayout::estimatedRowHeight(density(), cardShape(), wideArtwork()));
}

void LibraryBrowseLayout::setListRowHeight(double measuredHeight)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negative heights. A repeated
    // height stops here, or each layout pass would signal again and could cause the next one.
    if (!listMode() || !(measuredHeight > 0) || m_measuredListRowHeight == measuredHeight)
        return;
    m_measuredListRowHeight = measuredHeight;
    // The scroll metrics are set before the signal, so whoever reacts to it finds the new height
    // there.
    m_scroll.setMetrics(m_scroll.scrollMetrics().copyWith(measuredHeight));
    Q_EMIT listRowExtentChanged();
}

// True only if a measured height was really dropped, so the caller knows whether the extent has to
// be signalled. The signature is brought up to date either way; on the first call there is none
// yet, which counts as a different look.
bool LibraryBrowseLayout::forgetRowOfAnotherLook()
{
    const ListMetricsSignature signature{.density = density(), .cardShape = cardShape(), .wideArtwork = wideArtwork()};
    if (m_listMetricsSignature == signature)
        return false;
    m_listMetricsSignature = signature;
    if (!m_measuredListRowHeight)
        return false;
    m_measuredListRowHeight.reset();
    return true;
}

void LibraryBrowseLayout::useListScrollMetrics()
{
    // Once the look has changed, refresh() has already forgotten the row;
    // this is for the first report.
    if (forgetRowOfAnotherLook())
        Q_EMIT listRowExtentChanged();
    // Always set by now, since forgetRowOfAnotherLook() either found it equal or has just stored
    // it.
    const ListMetricsSignature signature = *m_listMetricsSignature;
    m_scroll.setMetrics(
            {1, listRowExtent(),
             MediaCardListLayout::posterWidth(signature.density, signature.cardShape, signature.wideArtwork),
             MediaCardListLayout::posterHeight(signature.density, signature.cardShape, signature.wideArtwork)});
}

// The signature stays, so the next measurement under the same look is kept. Until then the
// estimate applies.
void LibraryBrowseLayout::forgetMeasuredRow()
{
    m_measuredListRowHeight.reset();
    Q_EMIT listRowExtentChanged();
}

void LibraryBrowseLayout::refresh()
{
    // Before QML hears of the new look: the page reports its geometry when it
    // does, and a row extent that changed under that report would re-enter
    // the bindings the page is evaluating.
    const bool rowForgotten = forgetRowOfAnotherLook();
    const Shown now{.listMode = listMode(),
                    .cardShape = cardShape(),
                    .wideArtwork = wideArtwork(),
                    .fullCardLayout = fullCardLayout()};
    // The snapshot is replaced before any signal goes out: a handler that calls refresh() again
    // compares with the new look and does not repeat the signals.
    const Shown before = std::exchange(m_shown, now);
    if (now.listMode != before.listMode)
        Q_EMIT listModeChanged();
    if (now.cardShape != before.cardShape)
        Q_EMIT cardShapeChanged();
    if (now.wideArtwork != before.wideArtwork)
        Q_EMIT wideArtworkChanged();
    if (now.fullCardLayout != before.fullCardLayout)
        Q_EMIT fullCardLayoutChanged();
    if (rowForgotten)
        Q_EMIT listRowExtentChanged();
}

void LibraryBrowseLayout::settingsChanged()
{
    refresh();
    // Sent even if no measured row was dropped, because the estimate depends on the density, which
    // the snapshot in refresh() does not cover.
    Q_EMIT listRowExtentChanged();
}

} // namespace zorvan
