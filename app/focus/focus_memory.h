#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace zorvan {

class FocusNode;

// One named focus node per entry of a long, changing list (the side rail's
// entries, the settings rows), made on first request, with the entry that had
// focus last. Like the grid's nodes, each is attached to a focus anchor Item
// the tracker owns and the entry places inside itself. UI thread only.
class FocusMemoryTracker
{
public:
    explicit FocusMemoryTracker(QString prefix);
    ~FocusMemoryTracker();
    FocusMemoryTracker(const FocusMemoryTracker &) = delete;
    FocusMemoryTracker &operator=(const FocusMemoryTracker &) = delete;

    // The node of `key`, labelled "<prefix>_<key>".
    FocusNode *get(const QString &key);
    // Forgets and disposes every node whose key is not in `keys`.
    void pruneExcept(const QSet<QString> &keys);
    // Focuses the last focused entry, else the one under `fallbackKey` (the
    // settings screen passes "appearance"); false when there is neither.
    bool restoreFocus(const QString &fallbackKey);

    std::optional<QString> lastFocusedKey() const { return m_lastFocusedKey; }
    const QSet<QString> &focusedKeys() const { return m_focusedKeys; }
    bool contains(const QString &key) const;

private:
    struct Entry
    {
        QString key;
        std::unique_ptr<QQuickItem> anchor;
        QMetaObject::Connection listener;
    };
    Entry *find(const QString &key);
    void focusChanged(const QString &key, bool hasFocus);

    QString m_prefix;
    std::vector<Entry> m_nodes;
    QSet<QString> m_focusedKeys;
    std::optional<QString> m_lastFocusedKey;
};

// Per hub row, the index of the item that had focus, so moving between rows
// lands on the item remembered for each; a row never visited opens at the
// column used last in any row. Indices are clamped when read.
class HubFocusMemory
{
public:
    void setForHub(const QString &hubKey, int index);
    // The stored index, else the last index set for any hub; 0 for an empty row.
    int getForHub(const QString &hubKey, int itemCount) const;
    // The stored index, else 0; 0 for an empty row.
    int getForHubOnly(const QString &hubKey, int itemCount) const;
    // Moves a stored index along with its item; a hub without one stays without.
    void remapForHub(const QString &hubKey, int index);

private:
    QHash<QString, int> m_indices;
    int m_lastIndex = 0;
};

struct VerticalHubStep
{
    int rowCount = 0;
    int currentIndex = 0;
    bool up = false;
    std::function<void(int)> focusRow;
    std::function<void()> onBottomBoundary;
    std::function<void()> onTopBoundary;
    // Without onTopBoundary, let Up at the top go on to the enclosing handlers.
    bool propagateTopBoundary = false;
};
// The shared Up/Down step between hub rows; true when the key was consumed.
bool navigateVerticalHubRows(const VerticalHubStep &step);

} // namespace zorvan
