#pragma once
#include <QString>
#include "mainwindow/mainwindow.h"
