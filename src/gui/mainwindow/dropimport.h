#pragma once

#include <QObject>

class ListImport;
class QDragEnterEvent;
class QDropEvent;
class SitemapFileImport;

// Lists dropped onto the window: each file loads as Load from XML File or Load From File load
// it, dropped text or addresses as Load From Clipboard loads its text, in the order dropped.
// The window hands its drag events here. GUI thread.
class DropImport : public QObject
{
public:
    DropImport(ListImport *lists, SitemapFileImport *sitemaps, QObject *parent);

    void dragEnter(QDragEnterEvent *event) const;
    void drop(QDropEvent *event);

private:
    ListImport *lists;
    SitemapFileImport *sitemaps;
};
