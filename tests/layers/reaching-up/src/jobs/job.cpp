#include "jobs/job.h"
#include "net/limits.h"
#  include <QtGui/QColor>
#include "cli/options.h"
