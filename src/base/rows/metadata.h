#pragma once

#include "rows/pagemetadata.h"

#include <QString>

// Off the GUI thread: parses the page and collects its fields. Page content cannot make it
// throw; running out of memory can (std::bad_alloc), which the caller deals with.
PageMetadata extractMetadata(const QString &page);

class HtmlDocument;
// The same from a page parsed already (one parse for the fields and the links).
PageMetadata extractMetadata(const HtmlDocument &document);
