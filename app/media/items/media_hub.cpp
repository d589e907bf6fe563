/*
 * Recognises special rows by the words in their keys, finds an item again in another list, and
 * builds keys that include the server. Key tests run on lower-cased tokens, so letter case and
 * punctuation do not matter.
 */
#include "app/media/items/media_hub.h"

#include "app/media/events/global_key_utils.h"

namespace zorvan {

namespace {

// Expects lower-cased input; a capital would count as a separator.
bool isKeyChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// The lower-cased key split at every run of characters other than a-z and 0-9.
QStringList tokens(const QString &key)
{
    QStringList out;
    QString current;
    for (const QChar c : key.toLower()) {
        if (isKeyChar(c)) {
            current += c;
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
    }
    // The last token has no separator after it, so it is added here.
    if (!current.isEmpty())
        out << current;
    return out;
}

QString keyOf(const std::optional<QString> &serverId, const QString &id)
{
    // Without a server id the bare id is the key, so equal ids cannot be told apart by server.
    return serverId ? buildGlobalKey(*serverId, id) : id;
}

} // namespace

bool isContinueWatchingKey(const QString &key)
{
    const QStringList t = tokens(key);
    // Joining the tokens makes "continueWatching" and "continue-watching" equal. "home.continue"
    // matches by its last token, while "inprogress" must be one whole token.
    return t.join(QString()) == u"continuewatching" || t.contains(QStringLiteral("inprogress"))
            || (!t.isEmpty() && t.last() == u"continue");
}

bool isContinueWatchingActionKey(const QString &key)
{
    const QStringList t = tokens(key);
    return (!t.isEmpty() && t.last() == u"nextup") || t.contains(QStringLiteral("ondeck"));
}

MediaHub MediaHub::copyWith(QList<MediaItem> newItems, std::optional<int> newSize) const
{
    MediaHub copy = *this;
    copy.items = std::move(newItems);
    // `size` is not taken from the new list's length, so it stays as it was unless given.
    if (newSize)
        copy.size = *newSize;
    return copy;
}

bool MediaHub::isContinueWatchingHub() const
{
    return isContinueWatchingKey(hubKey) || (hubIdentifier && isContinueWatchingKey(*hubIdentifier));
}

bool MediaHub::usesContinueWatchingAction() const
{
    return isContinueWatchingHub() || isContinueWatchingActionKey(hubKey)
            || (hubIdentifier && isContinueWatchingActionKey(*hubIdentifier));
}

int followItemIndex(const QList<MediaItem> &items, const MediaItem &item)
{
    const QString key = item.globalKey();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].globalKey() == key)
            return int(i);
    }
    // Runs only after the whole list lacks an exact match, so the item itself at index 4 beats an
    // episode of its series at index 0. The check also keeps items without a series from matching
    // each other.
    if (const auto series = item.seriesGlobalKey()) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (items[i].seriesGlobalKey() == series)
                return int(i);
        }
    }
    return -1;
}

QString MediaLibrary::globalKey() const
{
    return keyOf(serverId, id);
}

QString MediaPlaylist::globalKey() const
{
    return keyOf(serverId, id);
}

} // namespace zorvan
