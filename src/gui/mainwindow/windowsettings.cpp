// MainWindow settings: the Settings menu and its dialog, and the window's geometry, state and
// column layout kept from one run to the next.
#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

#include "mainwindow/settingsdialog.h"
#include "mainwindow/windowgeometry.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>

namespace {

const char kGeometryKey[] = "window/geometry";
const char kStateKey[] = "window/state";
const char kHeaderKey[] = "window/tableHeader";
// The number of columns the stored header state has: QHeaderView takes a state of another
// number of sections without complaint and applies part of it.
const char kHeaderColumnsKey[] = "window/tableHeaderColumns";

} // namespace

// Called once from the constructor, after the form and the columns are set up.
void MainWindow::setUpSettings()
{
    auto *menu = new QMenu(tr("&Settings"), ui->menubar);
    menu->setObjectName(QStringLiteral("menuSettings"));
    auto *action = new QAction(tr("&Preferences..."), this);
    action->setObjectName(QStringLiteral("actionSettings"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addAction(action);
    ui->menubar->insertMenu(ui->menuHelp->menuAction(), menu);
    connect(action, &QAction::triggered, this, &MainWindow::openSettings);

    preferences = Preferences::load();
    preferences.applyTo(engine);

    const std::unique_ptr<QSettings> store = settingsStore();
    if (!restoreGeometry(store->value(QLatin1String(kGeometryKey)).toByteArray())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            setGeometry(firstStartGeometry(screen->availableGeometry(), size()));
    }
    restoreState(store->value(QLatin1String(kStateKey)).toByteArray());
    // A state that is not one of the twelve columns is refused and the designed widths stay.
    QHeaderView *header = ui->tableWidget->horizontalHeader();
    if (store->value(QLatin1String(kHeaderColumnsKey)).toInt() == header->count())
        header->restoreState(store->value(QLatin1String(kHeaderKey)).toByteArray());
}

// New values apply from the next request on: the run control reads the number of checks
// before each dispatch, the Site Grabber its workers when it opens, the engine its
// User-Agent and limits for every request sent.
void MainWindow::openSettings()
{
    SettingsDialog dialog(preferences, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    preferences = dialog.preferences();
    preferences.save();
    preferences.applyTo(engine);
}

void MainWindow::saveWindowSettings() const
{
    const std::unique_ptr<QSettings> store = settingsStore();
    store->setValue(QLatin1String(kGeometryKey), saveGeometry());
    store->setValue(QLatin1String(kStateKey), saveState());
    const QHeaderView *header = ui->tableWidget->horizontalHeader();
    store->setValue(QLatin1String(kHeaderKey), header->saveState());
    store->setValue(QLatin1String(kHeaderColumnsKey), header->count());
}
