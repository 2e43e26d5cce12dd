#pragma once

#include <QSettings>

#include <memory>

// The program's stored settings: one file per user in the usual place, on Linux
// $XDG_CONFIG_HOME/brindlewick/<application name>.conf (~/.config/brindlewick/brindlewick.conf
// for the window), read and written only on the GUI thread. Settings an earlier version kept
// under Qt's "Unknown Organization" folder are taken over on first use. The file is readable
// and writable by its owner only (0600), also after each write and when an earlier version
// made it otherwise.
std::unique_ptr<QSettings> settingsStore();
