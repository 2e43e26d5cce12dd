#pragma once

#include <QByteArray>
#include <QVector>

#include <functional>

// Generated pages built to stall or overflow the parser (deep nesting, huge attribute lists,
// huge text), shared by the metadata test and the hostile-pages benchmark. Each starts with the
// same head, so whatever the bounds cut, the fields read from the head stay the same.
namespace HostilePages {

const char kTitle[] = "Hostile";
const char kDescription[] = "Bounded";
const char kH1[] = "Top";

struct Page
{
    const char *name;
    std::function<QByteArray()> make;
};

// The head every page starts with: the title, the description and the h1 above.
QByteArray head();

// head() followed by `piece` `times` times.
QByteArray repeated(const char *piece, int times);

// Every page, by name.
QVector<Page> all();

} // namespace HostilePages
