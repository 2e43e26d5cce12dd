#pragma once

#include "rows/pagemetadata.h"

#include <QString>

// Off the GUI thread: parses the page and collects its fields. Page content cannot make it
// throw; running out of memory can (std::bad_alloc), which the caller deals with.
PageMetadata extractMetadata(const QString &page);
