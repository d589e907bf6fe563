#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace zorvan {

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
