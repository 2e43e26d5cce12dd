#pragma once

#include "rows/rowfilter.h"

#include <QWidget>

class QComboBox;
class QLineEdit;

// The bar above the results table where the user picks which rows to see: a status class, a
// page finding and a piece of text. It only reports the choice; the window's TableFilter
// applies it.
class FilterBar : public QWidget
{
    Q_OBJECT

public:
    explicit FilterBar(QWidget *parent = nullptr);

    // The choice as the three boxes stand.
    RowFilter::Filter filter() const;
    // Puts the keyboard focus into the text box, its text selected.
    void focusText();
    // The "Slow page" threshold that the Slow finding names and applies; a changed threshold
    // is a changed choice while that finding is picked.
    void setSlowMs(int ms);

signals:
    void filterChanged();

private:
    QComboBox *statusBox;
    QComboBox *findingBox;
    QLineEdit *textBox;
    int slowMs = RowFilter::kDefaultSlowMs;
};
