/*
 * Builds the state objects behind three settings pages that lead into each other: about, the
 * licence list and one package's licences. openAboutScreen pushes the first, and each page pushes
 * the next through pushAboutPage, using the view attached to it as the starting point. The licence
 * list is loaded asynchronously into a cache held by the shared environment, so a later visit can
 * fill its rows in the constructor. The detail page works from its own copy of an entry and builds
 * all its rows up front.
 */
#include "app/screens/settings/about_screen.h"

#include "app/i18n/translations.h"
#include "app/navigation/settings_page.h"
#include "app/screens/settings/settings_log.h"
#include "app/services/startup/startup_gates.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

namespace {

const QString kAboutPagesFolder = QStringLiteral("qrc:/Zorvan/screens/settings/");

Route *pushAboutPage(QQuickItem *from, const QString &file, QObject *state)
{
    return pushSettingsPage(from, kAboutPagesFolder, file, state, lcSettings(), QStringLiteral("Settings"));
}

} // namespace

// The label is read through m_environment, not the parameter, which has already been moved from.
// This needs m_environment to stay declared before m_versionLabel. The text is fixed here, in line
// with the CONSTANT property.
AboutScreen::AboutScreen(SettingsScreensEnvironmentPtr environment, QObject *parent)
    : QObject(parent),
      m_environment(std::move(environment)),
      m_versionLabel(m_environment->services->texts().about()->versionLabel({.version = packageInfo().version}))
{}

void AboutScreen::openLicenses()
{
    // The new state is created only when there is a view to push from, so none is left without a
    // page.
    if (m_view)
        pushAboutPage(m_view, QStringLiteral("LicensesScreen.qml"), new LicensesScreen(m_environment));
}

LicensesScreen::LicensesScreen(SettingsScreensEnvironmentPtr environment, QObject *parent)
    : QAbstractListModel(parent), m_environment(std::move(environment))
{
    // The cache is made by the first licences page and kept in the environment, where later pages
    // find it.
    if (!m_environment->licenseList)
        m_environment->licenseList = std::make_shared<LicenseListCache>();
    // A list loaded before shows at once.
    if (const std::optional<QList<MergedLicenseEntry>> &loaded = m_environment->licenseList->loaded()) {
        // No reset signals are needed here, as no view can be connected during construction.
        m_entries = *loaded;
        m_loaded = true;
        return;
    }
    runDetached(load(), QStringLiteral("Settings: the licences could not be read"));
}

LicensesScreen::~LicensesScreen()
{
    // Ends the token that load() waits under before any member is destroyed.
    m_life.end();
}

const i18n::Translations &LicensesScreen::texts() const
{
    return m_environment->services->texts();
}

QCoro::Task<void> LicensesScreen::load()
{
    if (m_loaded)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // A local copy keeps the cache alive across the wait, whatever happens to this page.
    const std::shared_ptr<LicenseListCache> cache = m_environment->licenseList;
    // The lines below touch members with no check of their own, so this wait must stay guarded. If
    // it throws, m_loaded stays false and the page keeps reporting that it is loading.
    QList<MergedLicenseEntry> entries = co_await life.guard(cache->get(m_environment->licenses));
    beginResetModel();
    m_entries = std::move(entries);
    m_loaded = true;
    endResetModel();
    // Follows the end of the reset, so a listener finds the rows already complete.
    Q_EMIT loadingChanged();
}

int LicensesScreen::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant LicensesScreen::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MergedLicenseEntry &entry = m_entries.at(index.row());
    switch (role) {
    case PackageNameRole:
        return entry.packageName;
    case SubtitleRole:
        // One licence gives an empty subtitle; three give the translated count for 3.
        return entry.licenses.size() >= 2 ? texts().licenses()->licensesCount({.count = qint64(entry.licenses.size())})
                                          : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> LicensesScreen::roleNames() const
{
    return {{PackageNameRole, "packageName"}, {SubtitleRole, "subtitle"}};
}

void LicensesScreen::activate(int row)
{
    // The row comes from QML and the view may be gone, so both are checked before at(), which
    // requires a valid index.
    if (!m_view || row < 0 || row >= m_entries.size())
        return;
    pushAboutPage(m_view, QStringLiteral("LicenseDetailScreen.qml"),
                  new LicenseDetailScreen(m_entries.at(row), texts()));
}

LicenseParagraphsModel::LicenseParagraphsModel(QList<LicenseParagraph> paragraphs, QObject *parent)
    : QAbstractListModel(parent), m_paragraphs(std::move(paragraphs))
{}

int LicenseParagraphsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_paragraphs.size());
}

QVariant LicenseParagraphsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LicenseParagraph &paragraph = m_paragraphs.at(index.row());
    switch (role) {
    case TextRole:
        return paragraph.text;
    case MonospaceRole:
        // An indent of 0 or less gives false; 1 and above give true.
        return paragraph.indent >= 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> LicenseParagraphsModel::roleNames() const
{
    return {{TextRole, "paragraphText"}, {MonospaceRole, "monospace"}};
}

LicenseDetailScreen::LicenseDetailScreen(MergedLicenseEntry entry, const i18n::Translations &texts, QObject *parent)
    : QAbstractListModel(parent), m_entry(std::move(entry))
{
    // A single licence gets the plain heading; with two, the headings carry the numbers 1 and 2,
    // from i + 1. Both lists grow together, one item per licence, which lets rowCount use the
    // headings alone and data index either list. The paragraph models are children of this object
    // and are deleted with it.
    const bool single = m_entry.licenses.size() == 1;
    for (qsizetype i = 0; i < qsizetype(m_entry.licenses.size()); ++i) {
        m_headings << (single ? texts.licenses()->license() : texts.licenses()->licenseNumber({.number = i + 1}));
        m_paragraphs << new LicenseParagraphsModel(licenseParagraphs(m_entry.licenses[size_t(i)].text), this);
    }
}

int LicenseDetailScreen::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headings.size());
}

QVariant LicenseDetailScreen::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case HeadingRole:
        return m_headings.at(index.row());
    case ParagraphsRole:
        return QVariant::fromValue<QObject *>(m_paragraphs.at(index.row()));
    default:
        return {};
    }
}

QHash<int, QByteArray> LicenseDetailScreen::roleNames() const
{
    return {{HeadingRole, "heading"}, {ParagraphsRole, "paragraphs"}};
}

QString LicenseDetailScreen::relatedPackages() const
{
    // A list of one gives an empty string; "a" and "b" give "a, b".
    return m_entry.relatedPackages.size() > 1 ? m_entry.relatedPackages.join(QStringLiteral(", ")) : QString();
}

void openAboutScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment)
{
    // The AboutScreen constructor dereferences both pointers, so the check has to come first.
    if (!environment || !environment->services)
        return;
    pushAboutPage(from, QStringLiteral("AboutScreen.qml"), new AboutScreen(environment));
}

} // namespace zorvan
