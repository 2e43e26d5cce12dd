#pragma once

#include <QSettings>

#include <memory>

// The program's stored settings: one file per user in the usual place (on Linux
// $XDG_CONFIG_HOME/<application name>.conf), read and written only on the GUI thread.
std::unique_ptr<QSettings> settingsStore();
