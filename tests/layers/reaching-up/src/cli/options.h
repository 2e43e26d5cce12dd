#pragma once
#include "app/pluginpaths.h"
#include "results/table.h"
#include <QGuiApplication>
#include <QCoreApplication>
