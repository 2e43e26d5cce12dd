#pragma once

// Widget helpers of the hostile-server suites.

#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

namespace Hostile {

// Presses the default button of every message box as soon as it shows, noting "title | text"
// per box and the most boxes open at one time.
class BoxCloser
{
public:
    BoxCloser()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
        timer.start(1);
    }

    QStringList seen;
    int mostOpen = 0;

private:
    void look()
    {
        QList<QMessageBox *> open;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && !box->property("hostileClosed").toBool())
                open << box;
        }
        mostOpen = qMax(mostOpen, open.size());
        for (QMessageBox *box : open) {
            seen << box->windowTitle() + QStringLiteral(" | ") + box->text();
            box->setProperty("hostileClosed", true);
            QAbstractButton *button = box->defaultButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button)
                button->click();
        }
    }

    QTimer timer;
};

// Load from Sitemap URL with `address` typed into its input dialog.
inline void loadFromUrl(QWidget *window, const QString &address)
{
    loadFromSitemapUrl(window, address);
}

// The texts of one column (kept under this name for the benchmarks that use it).
inline QStringList column(const QTableWidget *table, int column)
{
    return columnTexts(table, column);
}

} // namespace Hostile
