#pragma once

#include <QObject>
#include <QString>

class EntryIndex;
class QEvent;
class QListWidget;
class QMutex;

// The tooltips of the Site Grabber's list: an entry's own tooltip (a disallowed entry's) and,
// on a line after it, the page the entry was first found on. The found-on line is looked up
// when a tooltip is asked for, not stored in each entry, so listing a large site changes no
// more than the entries' texts. Filters the list's viewport; GUI thread.
class FoundOnTips : public QObject
{
    Q_OBJECT

public:
    FoundOnTips(QListWidget *list, QMutex *listMutex, const EntryIndex *entries);

    // The tooltip the entry in `row` shows; empty for none.
    QString toolTip(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The own tooltip and the found-on page of the entry in `row`; left alone for no entry.
    void entryAt(int row, QString *own, QString *page) const;
    // The own tooltip, then the found-on line of `page`, one a line.
    static QString joined(const QString &own, const QString &page);

    QListWidget *list;
    QMutex *listMutex;                  // guards the list's entries and the index
    const EntryIndex *entries;
};
