/*
 * Builds the box from the caller's text and two translated strings, and returns only once it is
 * closed.
 */
#include "lists/fileerror.h"

#include <QApplication>
#include <QMessageBox>

void showFileError(const QString &problem)
{
    QMessageBox::critical(nullptr, QApplication::translate("QApplication", "Ошибка!"),
                          problem + QApplication::translate("QApplication", "\nНажмите Cancel"),
                          QMessageBox::Cancel, QMessageBox::NoButton);
}
