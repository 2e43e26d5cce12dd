#pragma once

#include <QString>

namespace Net {

// The address as it may appear in log lines and messages: the text unchanged, unless the
// tolerant parse of the trimmed text finds a password in it; then the display form of that
// parse without the password. A password the parse cannot see (no "//" authority) stays.
QString withoutPassword(const QString &address);

} // namespace Net
