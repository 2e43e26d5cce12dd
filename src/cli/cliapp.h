#pragma once

#include <QStringList>

namespace Cli {

// The whole command line run on the main thread, with a QCoreApplication in place: parses
// `arguments` (QCoreApplication::arguments()), reads the input, runs the phases in an event
// loop, writes the rows and the summary. Returns the exit status.
int run(const QStringList &arguments);

} // namespace Cli
