#pragma once

#include <QCoreApplication>
#include <QObject>

class QLabel;
#include <functional>
#include <utility>

class QMainWindow;
class QMenu;
class ResultsTableWidget;
struct Preferences;

namespace Net {
class HttpEngine;
}

// Settings > Preferences and its dialog (the table's font applied at once), and the window's
// geometry, state and column layout (widths, order, whether the user sized them) kept from one
// run to the next. The preferences themselves are the window's (the run control
// reads them before each dispatch); this edits them and hands them to the engine. Made and
// owned by the window. GUI thread.
class WindowSettings : public QObject
{
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Loads the preferences into `preferences` and `engine`, puts the Settings menu before
    // `nextMenu` and restores the window's layout. Called once the form and the columns are
    // set up.
    WindowSettings(Preferences *preferences, Net::HttpEngine *engine, ResultsTableWidget *table,
                   QMenu *nextMenu, QMainWindow *window);

    // Stores the window's layout; the window calls it when it closes.
    void saveLayout() const;

    // Runs `action` whenever the dialog has changed the preferences.
    void whenChanged(std::function<void()> action) { changed = std::move(action); }

private:
    void openDialog();
    // The status bar says so for as long as TLS certificates go unverified.
    void showCertificateRule();

    Preferences *preferences;
    Net::HttpEngine *engine;
    ResultsTableWidget *table;
    QMainWindow *window;
    QLabel *insecureLabel;
    std::function<void()> changed;
};
