#pragma once

#include "app/services/startup/startup_tasks.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zorvan {

// One paragraph of a licence text: its lines, and how far they are indented
// (0 for plain text; 1 or more is shown in a monospace font).
struct LicenseParagraph
{
    QString text;
    int indent = 0;

    bool operator==(const LicenseParagraph &) const = default;
};

// The paragraphs of a licence text. Blank lines (and the lone " ." a Debian
// copyright file writes for one) end a paragraph; inside one, a run of
// indented lines is a paragraph of its own, without the run's common indent,
// its indent the width of that common indent (tabs count as one).
QList<LicenseParagraph> licenseParagraphs(const QString &text);

// Every licence entry of one package.
struct MergedLicenseEntry
{
    QString packageName;
    // Every entry naming the package, in registry order.
    std::vector<LicenseEntry> licenses;
    // Every package those entries name, the package itself included, in the
    // order they were first seen.
    QStringList relatedPackages;
};

// One merged entry per package named by `entries`, sorted by package name by
// character code (upper case before lower case).
QList<MergedLicenseEntry> mergeLicenses(const std::vector<LicenseEntry> &entries);

// Reads the registry's entries and merges them. A failing collector's error
// propagates.
QCoro::Task<QList<MergedLicenseEntry>> loadLicenses(const LicenseRegistry &registry);

// The merged licence list of the settings pages, loaded on the first opening
// of the licences page and kept for the later ones; a failed load is tried
// again by the next opening. UI thread only.
class LicenseListCache
{
public:
    // The list, loaded from `registry` unless it is loaded already (an empty
    // list without a registry).
    QCoro::Task<QList<MergedLicenseEntry>> get(const LicenseRegistry *registry);
    const std::optional<QList<MergedLicenseEntry>> &loaded() const { return m_list; }

private:
    std::optional<QList<MergedLicenseEntry>> m_list;
};

} // namespace zorvan
