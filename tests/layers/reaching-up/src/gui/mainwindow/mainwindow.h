#pragma once
#include "ui_mainwindow.h"
#include <QMainWindow>
