#pragma once

#include <QString>

// The modal error box of the file commands: no parent window, titled "Ошибка!", the problem
// (a text that starts with a line feed) followed by "\nНажмите Cancel", one Cancel button and
// no default. Never call it with tableMutex held: the box runs an event loop in which a check
// worker's reply handler takes that lock.
void showFileError(const QString &problem);
