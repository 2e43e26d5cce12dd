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
    // The whole text of each h1 (every text inside it, however deep), simplified: what a
    // reader sees, where h1s keeps the column's rule. (Initialised so that a list of the six
    // fields above still makes the whole value.)
    QStringList h1Texts = {};
    // Words in the page's visible text (countWords); -1 when not counted.
    int wordCount = -1;
};
