#pragma once

#include <QStringList>

// The six search-engine fields of one page, as found in document order, each text already
// whitespace-simplified. A plain value: made off the GUI thread, written on it.
struct PageMetadata
{
    QStringList titles;
    QStringList h1s;
    QStringList descriptions;
    QStringList keywords;
    QStringList robots;
    QStringList canonicals;
    // Words in the page's visible text (countWords); -1 when not counted.
    int wordCount = -1;
};
