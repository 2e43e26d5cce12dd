#include "mainwindow/windowsettings.h"

#include "mainwindow/settingsdialog.h"
#include "mainwindow/windowgeometry.h"
#include "results/resultstablewidget.h"
#include "settings/preferences.h"
#include "settings/settingsstore.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTableWidget>

namespace {

const char kGeometryKey[] = "window/geometry";
const char kStateKey[] = "window/state";
const char kHeaderKey[] = "window/tableHeader";
// The number of columns the stored header state has: QHeaderView takes a state of another
// number of sections without complaint and applies part of it.
const char kHeaderColumnsKey[] = "window/tableHeaderColumns";
// Whether the stored widths are the user's own, or the ones fitted to a session's first rows.
const char kSizedByUserKey[] = "window/tableColumnsSizedByUser";

} // namespace

WindowSettings::WindowSettings(Preferences *preferences, Net::HttpEngine *engine,
                               ResultsTableWidget *table, QMenu *nextMenu,
                               QMainWindow *window)
    : QObject(window), preferences(preferences), engine(engine), table(table), window(window)
{
    QMenuBar *menuBar = window->menuBar();
    auto *menu = new QMenu(tr("&Settings"), menuBar);
    menu->setObjectName(QStringLiteral("menuSettings"));
    auto *action = new QAction(tr("&Preferences..."), window);
    action->setObjectName(QStringLiteral("actionSettings"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addAction(action);
    menuBar->insertMenu(nextMenu->menuAction(), menu);
    connect(action, &QAction::triggered, this, &WindowSettings::openDialog);

    *preferences = Preferences::load();
    preferences->applyTo(*engine);
    // A permanent widget, beside the messages and never in their place.
    insecureLabel = new QLabel(tr("TLS certificates not verified"), window);
    insecureLabel->setObjectName(QStringLiteral("insecureLabel"));
    window->statusBar()->addPermanentWidget(insecureLabel);
    showCertificateRule();
    table->setTableFont(preferences->tableFont());

    const std::unique_ptr<QSettings> store = settingsStore();
    if (!window->restoreGeometry(store->value(QLatin1String(kGeometryKey)).toByteArray())) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window->setGeometry(firstStartGeometry(screen->availableGeometry(), window->size()));
    }
    window->restoreState(store->value(QLatin1String(kStateKey)).toByteArray());
    // A state that is not one of the twelve columns is refused and the designed widths stay.
    // Widths stored by a version that fitted no columns are the user's when they differ from
    // the designed ones.
    QHeaderView *header = table->horizontalHeader();
    if (store->value(QLatin1String(kHeaderColumnsKey)).toInt() == header->count()
        && table->restoreHeaderState(store->value(QLatin1String(kHeaderKey)).toByteArray())) {
        const QVariant sized = store->value(QLatin1String(kSizedByUserKey));
        table->setColumnsSizedByUser(sized.isValid() ? sized.toBool()
                                                     : !table->hasDesignedWidths());
    }
}

// New values apply from the next request on: the run control reads the number of checks
// before each dispatch, the Site Grabber its workers when it opens, the engine its
// User-Agent and limits for every request sent.
void WindowSettings::openDialog()
{
    SettingsDialog dialog(*preferences, window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    *preferences = dialog.preferences();
    preferences->save();
    preferences->applyTo(*engine);
    table->setTableFont(preferences->tableFont());
    showCertificateRule();
    if (changed)
        changed();
}

void WindowSettings::showCertificateRule()
{
    insecureLabel->setVisible(preferences->insecure);
}

void WindowSettings::saveLayout() const
{
    const std::unique_ptr<QSettings> store = settingsStore();
    store->setValue(QLatin1String(kGeometryKey), window->saveGeometry());
    store->setValue(QLatin1String(kStateKey), window->saveState());
    const QHeaderView *header = table->horizontalHeader();
    store->setValue(QLatin1String(kHeaderKey), header->saveState());
    store->setValue(QLatin1String(kHeaderColumnsKey), header->count());
    store->setValue(QLatin1String(kSizedByUserKey), table->columnsSizedByUser());
}
