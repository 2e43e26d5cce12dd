#pragma once

#include <QString>

// A link to a #fragment that its target page lacks: the target page's address (without the
// fragment) and the fragment as the link wrote it.
struct MissingFragment
{
    QString target;
    QString fragment;       // as written in the link
    bool operator==(const MissingFragment &other) const
    {
        return target == other.target && fragment == other.fragment;
    }
};
