#pragma once

#include <QString>

// The modal error box of the file commands: no parent window, titled "Ошибка!", the problem
// (a text that starts with a line feed) followed by "\nНажмите Cancel", one Cancel button and
// no default. The box runs an event loop of its own: checks go on writing their rows into the
// table meanwhile.
void showFileError(const QString &problem);
