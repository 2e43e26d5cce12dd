#pragma once

#include <QObject>
#include <QString>

class CrawlJob;
class QEvent;
class QListWidget;

// The tooltips of the Site Grabber's list: an entry's own tooltip (a disallowed entry's) and,
// on a line after it, the page the entry was first found on. The found-on line is looked up in
// the crawl when a tooltip is asked for, not stored in each entry, so listing a large site
// changes no more than the entries' texts. Filters the list's viewport; GUI thread.
class FoundOnTips : public QObject
{
    Q_OBJECT

public:
    FoundOnTips(QListWidget *list, const CrawlJob *crawl);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *list;
    const CrawlJob *crawl;
};
