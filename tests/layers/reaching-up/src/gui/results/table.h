#pragma once
#include "ui_mainwindow.h"
#include "cli/options.h"
#include "jobs/job.h"
