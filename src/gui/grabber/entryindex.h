#pragma once

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;

// The entries of the grabber's list by text, kept beside the list so that neither the duplicate
// check of a found link nor the selection of a worker's own entry scans the whole list. Used on
// the GUI thread under listMutex.
class EntryIndex
{
public:
    explicit EntryIndex(QListWidget *listWidget);

    // Appends the text as the list's last entry.
    void append(const QString &text);
    // Appends, in order and in one insertion, each text that is not listed yet (and not earlier
    // in `texts`).
    void appendMissing(const QStringList &texts);
    // The same, each text listed at the depth beside it in `depths` and as found on the page
    // beside it in `foundOn` (an empty page, or none: found on no page).
    void appendMissing(const QStringList &texts, const QList<int> &depths,
                       const QStringList &foundOn = {});
    bool contains(const QString &text) const;
    // The depth the text was first listed at: 0 for a text appended with append() or unknown.
    int depth(const QString &text) const { return depths.value(text, 0); }
    // The page the text was first listed as found on: empty for a text appended with append()
    // or unknown.
    QString foundOn(const QString &text) const { return foundOnPages.value(text); }
    // Selects every entry whose text is exactly `text`.
    void select(const QString &text);

private:
    void compactSelection();

    QListWidget *listWidget;
    QMultiHash<QString, QListWidgetItem *> items;
    QHash<QString, int> depths;                 // texts listed deeper than 0
    QHash<QString, QString> foundOnPages;       // texts listed as found on a page
    int selectsSinceCompact = 0;
};
