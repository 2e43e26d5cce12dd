#pragma once

#include <QMultiHash>
#include <QString>
#include <QStringList>

class QListWidget;
class QListWidgetItem;

// The entries of the grabber's list by text, kept beside the list so that neither the duplicate
// check of a found link nor the selection of a page's own entry scans the whole list. GUI
// thread only, as the list.
class EntryIndex
{
public:
    explicit EntryIndex(QListWidget *listWidget);

    // Appends the text as the list's last entry.
    void append(const QString &text);
    // Appends, in order and in one insertion, each text that is not listed yet (and not earlier
    // in `texts`).
    void appendMissing(const QStringList &texts);
    bool contains(const QString &text) const;
    // The first entry listed with exactly `text`; null for none.
    QListWidgetItem *first(const QString &text) const;
    // Selects every entry whose text is exactly `text`.
    void select(const QString &text);

private:
    void compactSelection();

    QListWidget *listWidget;
    QMultiHash<QString, QListWidgetItem *> items;
    int selectsSinceCompact = 0;
};
