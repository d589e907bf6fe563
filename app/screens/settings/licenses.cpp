/*
 * Prepares license texts for display. licenseParagraphs() splits one text into paragraphs with
 * their indent, while mergeLicenses() regroups the registry's entries by package and sorts them by
 * name. LicenseListCache::get() loads the merged list on first use and hands out copies of it
 * afterwards.
 */
#include "app/screens/settings/licenses.h"

#include <QHash>

#include <algorithm>

namespace zorvan {

namespace {

// Counts characters, not columns: a tab followed by two spaces gives 3.
int licenseLineIndent(QStringView line)
{
    int n = 0;
    while (n < line.size() && (line[n] == u' ' || line[n] == u'\t'))
        ++n;
    return n;
}

// A lone dot is a separator only when indented: " ." ends a paragraph, "." at the line start is
// text.
bool isBlankLicenseLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    return trimmed.isEmpty() || (trimmed == u"." && licenseLineIndent(line) > 0);
}

// A run of lines of one kind, closed into a paragraph.
struct LicenseLineRun
{
    // Views into the source text, which must outlive the run.
    QList<QStringView> lines;
    bool indented = false;

    void closeInto(QList<LicenseParagraph> &out)
    {
        if (lines.isEmpty())
            return;
        // The smallest indent is cut from every line, so relative indents survive: lines indented
        // by 4 and 6 give indent 4, and the second keeps 2 spaces.
        int indent = 0;
        if (indented) {
            indent = licenseLineIndent(lines.front());
            for (QStringView line : std::as_const(lines))
                indent = std::min(indent, licenseLineIndent(line));
        }
        QString text;
        for (QStringView line : std::as_const(lines)) {
            if (!text.isEmpty())
                text += u'\n';
            text += line.mid(indent);
        }
        out.append({.text = std::move(text), .indent = indent});
        lines.clear();
    }
};

} // namespace

QList<LicenseParagraph> licenseParagraphs(const QString &text)
{
    QList<LicenseParagraph> out;
    LicenseLineRun run;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Trailing blanks say nothing and would widen the monospace lines.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (isBlankLicenseLine(line)) {
            run.closeInto(out);
            continue;
        }
        const bool indented = licenseLineIndent(line) > 0;
        // A change between flush and indented lines starts a new paragraph even without a blank
        // line. The old run is closed before its flag is overwritten, since closeInto() reads it.
        if (!run.lines.isEmpty() && indented != run.indented)
            run.closeInto(out);
        run.indented = indented;
        run.lines.append(line);
    }
    // The last run has no separator after it.
    run.closeInto(out);
    return out;
}

QList<MergedLicenseEntry> mergeLicenses(const std::vector<LicenseEntry> &entries)
{
    QList<MergedLicenseEntry> merged;
    // Holds positions, not pointers, because appending may move the entries. Sorting makes them
    // stale, so it waits until the loop is done.
    QHash<QString, qsizetype> indexOf;
    for (const LicenseEntry &entry : entries) {
        for (const QString &package : entry.packages) {
            auto found = indexOf.constFind(package);
            if (found == indexOf.constEnd()) {
                found = indexOf.insert(package, merged.size());
                merged.append({.packageName = package, .licenses = {}, .relatedPackages = {}});
            }
            MergedLicenseEntry &target = merged[*found];
            target.licenses.push_back(entry);
            // The package itself is included: entries for {a, b} and {a, c} give a two licenses
            // and the related packages a, b, c.
            for (const QString &related : entry.packages) {
                if (!target.relatedPackages.contains(related))
                    target.relatedPackages.append(related);
            }
        }
    }
    // Compares by character code, so "Zlib" comes before "abc".
    std::stable_sort(merged.begin(), merged.end(), [](const MergedLicenseEntry &a, const MergedLicenseEntry &b) {
        return QString::compare(a.packageName, b.packageName, Qt::CaseSensitive) < 0;
    });
    return merged;
}

QCoro::Task<QList<MergedLicenseEntry>> loadLicenses(const LicenseRegistry &registry)
{
    co_return mergeLicenses(registry.collect());
}

QCoro::Task<QList<MergedLicenseEntry>> LicenseListCache::get(const LicenseRegistry *registry)
{
    // Once filled, the list is returned whatever registry is passed, even if the first call had
    // none and stored an empty list.
    if (!m_list) {
        QList<MergedLicenseEntry> list;
        if (registry)
            list = co_await loadLicenses(*registry);
        m_list = std::move(list);
    }
    // A copy: QCoro moves from an lvalue it is given to return.
    const QList<MergedLicenseEntry> list = *m_list;
    co_return list;
}

} // namespace zorvan
