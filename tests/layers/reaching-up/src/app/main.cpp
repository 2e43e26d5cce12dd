#include "app/pluginpaths.h"
#include "mainwindow/mainwindow.h"
#include "cli/options.h"
