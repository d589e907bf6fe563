#pragma once

#include "app/screens/settings/licenses.h"
#include "app/screens/settings/page_scroll_keys.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "app/utils/async/life_guard.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The about page (AboutScreen.qml): the product's name, version and
// description, and the row that opens the licences. Made by openAboutScreen;
// the page owns it. UI thread only.
class AboutScreen : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AboutScreenState)
    QML_UNCREATABLE("made by openAboutScreen")
    // "Version " and the package's version.
    Q_PROPERTY(QString versionLabel READ versionLabel CONSTANT)

public:
    explicit AboutScreen(SettingsScreensEnvironmentPtr environment, QObject *parent = nullptr);

    QString versionLabel() const { return m_versionLabel; }

    Q_INVOKABLE void attachView(QQuickItem *view) { m_view = view; }
    // Pushes the licences page.
    Q_INVOKABLE void openLicenses();

private:
    SettingsScreensEnvironmentPtr m_environment;
    QPointer<QQuickItem> m_view;
    QString m_versionLabel;
};

// The licences page (LicensesScreen.qml): one row per package whose licence
// the build carries, by package name; a row's subtitle counts its licences
// when it has two or more ("2 licenses"). A progress indicator shows until the
// merged list is there (for good when it cannot be read). Roles: packageName,
// subtitle. UI thread only.
class LicensesScreen : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LicensesScreenState)
    QML_UNCREATABLE("made by the about page")
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    enum Role { PackageNameRole = Qt::UserRole + 1, SubtitleRole };

    explicit LicensesScreen(SettingsScreensEnvironmentPtr environment, QObject *parent = nullptr);
    ~LicensesScreen() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isLoading() const { return !m_loaded; }
    const QList<MergedLicenseEntry> &entries() const { return m_entries; }

    Q_INVOKABLE void attachView(QQuickItem *view) { m_view = view; }
    // Pushes the detail page of row `row`.
    Q_INVOKABLE void activate(int row);
    // The load started on construction, for whoever waits for it.
    QCoro::Task<void> load();

Q_SIGNALS:
    void loadingChanged();

private:
    const i18n::Translations &texts() const;

    SettingsScreensEnvironmentPtr m_environment;
    QPointer<QQuickItem> m_view;
    QList<MergedLicenseEntry> m_entries;
    bool m_loaded = false;
    LifeGuard m_life;
};

// The paragraphs of one licence text (roles paragraphText, monospace).
class LicenseParagraphsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the licence detail page")

public:
    enum Role { TextRole = Qt::UserRole + 1, MonospaceRole };

    LicenseParagraphsModel(QList<LicenseParagraph> paragraphs, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<LicenseParagraph> m_paragraphs;
};

// One package's licence page (LicenseDetailScreen.qml): the packages that
// share its licences when there are others, then one card per licence entry
// headed "License" (a single entry) or "License <n>", with the entry's
// paragraphs. Roles: heading, paragraphs (a LicenseParagraphsModel). Its keys
// are PageScrollKeys'. UI thread only.
class LicenseDetailScreen : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(LicenseDetailScreenState)
    QML_UNCREATABLE("made by the licences page")
    Q_PROPERTY(QString title READ title CONSTANT)
    // The related packages joined by ", "; empty when the package is alone.
    Q_PROPERTY(QString relatedPackages READ relatedPackages CONSTANT)

public:
    enum Role { HeadingRole = Qt::UserRole + 1, ParagraphsRole };

    LicenseDetailScreen(MergedLicenseEntry entry, const i18n::Translations &texts, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString title() const { return m_entry.packageName; }
    QString relatedPackages() const;
    QString headingAt(int row) const { return m_headings.value(row); }
    LicenseParagraphsModel *paragraphsAt(int row) const { return m_paragraphs.value(row); }

    Q_INVOKABLE void attachView(QQuickItem *view) { m_keys.attach(view); }

private:
    MergedLicenseEntry m_entry;
    QStringList m_headings;
    QList<LicenseParagraphsModel *> m_paragraphs;
    PageScrollKeys m_keys;
};

} // namespace zorvan
