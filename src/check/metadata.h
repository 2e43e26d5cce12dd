#pragma once

#include "results/pagemetadata.h"

#include <QString>

// Off the GUI thread: parses the page and collects its fields. Never throws for page content.
PageMetadata extractMetadata(const QString &page);
