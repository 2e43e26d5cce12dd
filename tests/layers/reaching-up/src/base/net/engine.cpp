#include <QWidget>
#include "mainwindow/mainwindow.h"
#include "net/limits.h"
#include <QString>
