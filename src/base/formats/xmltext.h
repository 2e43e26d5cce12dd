#pragma once

#include <QString>

// The text with every character XML 1.0 cannot hold (controls other than tab, line feed and
// carriage return; a surrogate without its pair; U+FFFE, U+FFFF) replaced by U+FFFD, so that a
// document holding it always parses.
QString xmlSafe(const QString &text);
