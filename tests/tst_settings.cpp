/*
 * Runs the settings of the program end to end under Qt Test: values are typed into the preferences
 * dialog of a MainWindow or saved directly, and the tests then look at what the store gives back
 * and at what a local TestServer sees. The helpers at the top move a Preferences value into the
 * dialog's fields and out of them again. The tests share the settings store and the server member,
 * so init() empties the one and makes the other anew, and cleanup() waits for the check threads
 * before the server goes. Table font, window layout, file permissions and first start geometry are
 * tested the same way.
 */
#include "grabber/grabber.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/settingsdialog.h"
#include "mainwindow/windowgeometry.h"
#include "net/httpengine.h"
#include "results/resultstable.h"
#include "results/resultstablewidget.h"
#include "settings/preferences.h"
#include "settings/settingsstore.h"
#include "support/sitemapdocuments.h"
#include "support/stagingcredentials.h"
#include "support/testserver.h"
#include "support/testsupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/stat.h>

using Values = QMap<QString, QVariant>;

// Lets a Preferences travel in a QVariant, which the data tables need: addColumn<Preferences>()
// and QFETCH(Preferences, ...) do not compile without it.
Q_DECLARE_METATYPE(Preferences)

char *toString(const Preferences &p)
{
    // The two texts are formatted apart and then joined, so the place markers of the second start
    // again at %1. A new number for the second text must count within that text alone.
    const QString text = QStringLiteral("checks %1, workers %2, \"%3\", %4 s, %5 min%6, "
                                        "slow %7 ms, table face %8 at %9 pt")
                             .arg(p.checksAtATime)
                             .arg(p.crawlWorkers)
                             .arg(p.userAgent)
                             .arg(p.transferTimeoutS)
                             .arg(p.overallTimeoutMin)
                             .arg(p.followRedirects ? ", redirects followed" : "")
                             .arg(p.slowPageMs)
                             .arg(int(p.tableFace))
                             .arg(p.tableFontSize)
                         + QStringLiteral(", %1 per host, %2 ms apart, %3 retries")
                               .arg(p.perHost)
                               .arg(p.hostDelayMs)
                               .arg(p.retries);
    // QCOMPARE frees the text with delete[], which is what qstrdup() allocates for. The function
    // stands outside the unnamed namespace because QCOMPARE finds it by argument lookup, next to
    // the type Preferences.
    return qstrdup(qPrintable(text));
}

namespace {

// Makes a value from the fields most tests vary. What is not a parameter, such as the table font,
// the politeness and the staging fields, stays as the constructor of Preferences sets it, so a
// compare with the result checks those defaults too.
Preferences preferences(int checks, int workers, const QString &agent, int transferS,
                        int overallMin, bool followRedirects = false,
                        int slowMs = Preferences::kDefaultSlowPageMs)
{
    Preferences p;
    p.followRedirects = followRedirects;
    p.slowPageMs = slowMs;
    p.checksAtATime = checks;
    p.crawlWorkers = workers;
    p.userAgent = agent;
    p.transferTimeoutS = transferS;
    p.overallTimeoutMin = overallMin;
    return p;
}

// Takes its argument by value and gives back the changed copy, so calls can be nested:
// polite(withTableFont(preferences(...), ...), ...) builds one value without touching a shared
// one.
Preferences withTableFont(Preferences p, Preferences::TableFace face, int size)
{
    p.tableFace = face;
    p.tableFontSize = size;
    return p;
}

Preferences polite(Preferences p, int perHost, int hostDelayMs, int retries)
{
    p.perHost = perHost;
    p.hostDelayMs = hostDelayMs;
    p.retries = retries;
    return p;
}

QSpinBox *spin(QWidget *dialog, const char *name)
{
    return dialog->findChild<QSpinBox *>(name);
}

QComboBox *tableFontCombo(QWidget *dialog)
{
    return dialog->findChild<QComboBox *>("tableFontCombo");
}

// The face the combo box shows, by its text, as the user reads it.
Preferences::TableFace shownFace(QWidget *dialog)
{
    // Unknown text is reported by a warning and read as Courier. The strings must match the
    // dialog's entries exactly; a renamed entry shows up as the warning and, where another face is
    // expected, as a failed compare.
    const QString text = tableFontCombo(dialog)->currentText();
    if (text == QLatin1String("System fixed font"))
        return Preferences::TableFace::SystemFixed;
    if (text == QLatin1String("System font"))
        return Preferences::TableFace::System;
    if (text != QLatin1String("Courier"))
        qWarning("unknown face %s", qPrintable(text));
    return Preferences::TableFace::Courier;
}

// What the dialog's fields show, read by their names.
Preferences shown(SettingsDialog *dialog)
{
    // The staging fields (headers, hosts, cookie file, certificate box) are not read here and keep
    // the constructor's values. stagingDialogRoundTrip() reads those widgets itself.
    Preferences p = withTableFont(
        preferences(spin(dialog, "checksSpinBox")->value(),
                    spin(dialog, "crawlWorkersSpinBox")->value(),
                    dialog->findChild<QLineEdit *>("userAgentEdit")->text(),
                    spin(dialog, "transferTimeoutSpinBox")->value(),
                    spin(dialog, "overallTimeoutSpinBox")->value(),
                    dialog->findChild<QCheckBox *>("followRedirectsCheckBox")->isChecked(),
                    spin(dialog, "slowPageSpinBox")->value()),
        shownFace(dialog), spin(dialog, "tableFontSizeSpinBox")->value());
    p.checkFragments = dialog->findChild<QCheckBox *>("checkFragmentsBox")->isChecked();
    return polite(p, spin(dialog, "perHostSpinBox")->value(),
                  spin(dialog, "hostDelaySpinBox")->value(),
                  spin(dialog, "retriesSpinBox")->value());
}

// Types the values into the dialog's fields, as the user would.
void fill(SettingsDialog *dialog, const Preferences &p)
{
    // setValue() of a spin box bounds its argument to the range of the box, so a value outside it
    // arrives changed. The tests that compare shown() with what they filled in therefore use
    // values the boxes can hold.
    spin(dialog, "checksSpinBox")->setValue(p.checksAtATime);
    spin(dialog, "crawlWorkersSpinBox")->setValue(p.crawlWorkers);
    dialog->findChild<QLineEdit *>("userAgentEdit")->setText(p.userAgent);
    spin(dialog, "transferTimeoutSpinBox")->setValue(p.transferTimeoutS);
    spin(dialog, "overallTimeoutSpinBox")->setValue(p.overallTimeoutMin);
    dialog->findChild<QCheckBox *>("followRedirectsCheckBox")->setChecked(p.followRedirects);
    spin(dialog, "slowPageSpinBox")->setValue(p.slowPageMs);
    // Indexed by the number of the face, so the order must be that of Preferences::TableFace:
    // Courier, SystemFixed, System. A text the combo box lacks makes findText() return -1, which
    // leaves no entry chosen.
    const char *const faces[] = {"Courier", "System fixed font", "System font"};
    QComboBox *combo = tableFontCombo(dialog);
    combo->setCurrentIndex(combo->findText(QLatin1String(faces[int(p.tableFace)])));
    spin(dialog, "tableFontSizeSpinBox")->setValue(p.tableFontSize);
    dialog->findChild<QCheckBox *>("checkFragmentsBox")->setChecked(p.checkFragments);
    spin(dialog, "perHostSpinBox")->setValue(p.perHost);
    spin(dialog, "hostDelaySpinBox")->setValue(p.hostDelayMs);
    spin(dialog, "retriesSpinBox")->setValue(p.retries);
}

void click(SettingsDialog *dialog, QDialogButtonBox::StandardButton which)
{
    // Looks the box up without a name, so it counts on the dialog having one QDialogButtonBox.
    // click() emits its signals before it returns, so code after it sees the dialog already
    // answered.
    dialog->findChild<QDialogButtonBox *>()->button(which)->click();
}

// Settings > Preferences... of `window`, answered by `answer` from inside the dialog.
void openPreferences(MainWindow &window, const std::function<void(SettingsDialog *)> &answer)
{
    // Set from inside the dialog and checked after trigger() returns. It tells a dialog that was
    // answered from an action that opened nothing, in which case the checks inside `answer` would
    // be skipped without notice.
    bool answered = false;
    // Must come before trigger(): the dialog is expected to be over when trigger() returns, so
    // whoever answers it has to be in place by then.
    answerModal<SettingsDialog>(&window, [&](SettingsDialog *dialog) {
        answered = true;
        answer(dialog);
    });
    window.findChild<QAction *>("actionSettings")->trigger();
    // A failed QVERIFY marks the test as failed but returns from this helper alone; the calling
    // test runs on.
    QVERIFY(answered);
}

// Sets the preferences through the window's dialog and OK.
void choose(MainWindow &window, const Preferences &p)
{
    // Carries just the fields that fill() knows. A test that needs headers, hosts or a cookie file
    // saves a Preferences before it makes the window, or types into those fields itself.
    openPreferences(window, [&](SettingsDialog *dialog) {
        fill(dialog, p);
        click(dialog, QDialogButtonBox::Ok);
    });
}

// A request answered this way ends when the client gives up, so tests that use it shorten the
// transfer limit to 2 s; with the default they would wait 30 s for each batch.
TestServer::Reply silence()
{
    TestServer::Reply reply;
    reply.behaviour = TestServer::Reply::NeverAnswer;
    return reply;
}

QByteArray htmlAnswer(const QByteArray &body)
{
    return TestServer::response(200, "text/html", "<html><body>" + body + "</body></html>");
}

// A site whose start page links to /p1 ... /p`count`.
void serveLinks(TestServer &server, int count)
{
    // With a count of 0 the page has no links, and with 2 it holds /p1 and /p2. Just the start
    // page gets routes here: what the linked pages and robots.txt answer is up to the fallback or
    // the routes of the test.
    QByteArray links;
    for (int i = 1; i <= count; ++i)
        links += "<a href=/p" + QByteArray::number(i) + ">page</a>";
    server.route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    server.route("GET", "/", TestServer::answer(htmlAnswer(links)));
}

// The rows of a test of requests at once: the least, and more than the default two.
void placesAtOnce(const char *column)
{
    // The name must be the one the test gives to QFETCH, which looks the column up by it: "checks"
    // and "workers" here.
    QTest::addColumn<int>(column);
    QTest::newRow("one") << 1;
    QTest::newRow("four") << 4;
}

// Gives one entry per request in the order of requests(), so a compare with a list of expected
// agents checks the number of requests as well. The header is looked up by its name in lower case.
QByteArrayList userAgentsOf(const TestServer &server)
{
    QByteArrayList agents;
    const QList<TestServer::Request> requests = server.requests();
    for (const TestServer::Request &request : requests)
        agents << request.headers.value("user-agent");
    return agents;
}

} // namespace

// Qt Test finds the tests through the slots declared here. A slot named like a test with _data
// behind it fills that test's rows, and the test then runs once per row. A new test must be
// declared among the private slots, or it is compiled but not run.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase() runs once before the tests; init() and cleanup() run around each row of a
    // test, not just around each test function.
    void initTestCase();
    void init();
    void cleanup();

    void load_data();
    void load();
    void saveStoresBoundedValues_data();
    void saveStoresBoundedValues();
    void firstStartGeometry_data();
    void firstStartGeometry();

    void menu();
    void dialogRoundTrip();
    void dialogLabelsHaveBuddies();
    void checksAtATime_data();
    void checksAtATime();
    void checksRaisedDuringWalk();
    void crawlWorkers_data();
    void crawlWorkers();
    void userAgentOfCheck_data();
    void userAgentOfCheck();
    void userAgentOfCrawl();
    void transferLimitFromDialog();
    void stagingDialogRoundTrip();
    void stagingValuesStored_data();
    void stagingValuesStored();
    void settingsFileOwnerOnly_data();
    void settingsFileOwnerOnly();
    void windowCredentialsToGivenHosts_data();
    void windowCredentialsToGivenHosts();
    void insecureFromDialog_data();
    void insecureFromDialog();
    void perHostLimitFromDialog();

    void tableFont();
    void layoutRestored();
    void storedHeaderThatDoesNotFit_data();
    void storedHeaderThatDoesNotFit();

private:
    // Remade by init(), so request counts and routes of one row do not reach the next.
    std::unique_ptr<TestServer> server;
};

void tst_Settings::initTestCase()
{
    // Tests close their windows and then go on with others. By default Qt ends the application
    // when the last window closes, which would cut short the event loops later tests wait in.
    QApplication::setQuitOnLastWindowClosed(false);

    // What a version that named no organisation stored is taken over by the first use of the
    // store, once: cleared afterwards, the store stays empty.
    {
        // The inner block matters: its end destroys the QSettings object, which writes the value
        // to the file before settingsStore() is called for the first time.
        QSettings earlier(QString(), QCoreApplication::applicationName());
        earlier.setValue(QStringLiteral("grabber/maxPages"), 7);
    }
    // The 7 can come from nowhere but the earlier file, as this test wrote it there and not to the
    // store.
    QCOMPARE(settingsStore()->value(QStringLiteral("grabber/maxPages")).toInt(), 7);
    const QString earlierFile =
            QSettings(QString(), QCoreApplication::applicationName()).fileName();
    QVERIFY(settingsStore()->fileName() != earlierFile);
    // The earlier file still holds its 7 at this point. That the store, opened again, has no keys
    // shows the value is not taken over a second time; clearing the earlier file first would leave
    // nothing to prove.
    settingsStore()->clear();
    QVERIFY(settingsStore()->allKeys().isEmpty());
    QSettings(QString(), QCoreApplication::applicationName()).clear();
}

// Every test starts from nothing stored.
void tst_Settings::init()
{
    // Needed for the rows as much as for the tests: a preference saved by one row would otherwise
    // be the start of the next, and the windows would open with it.
    settingsStore()->clear();
    server = std::make_unique<TestServer>();
}

void tst_Settings::cleanup()
{
    // Threads of checks may still have a connection to the server when a test returns. They are
    // given up to 30 s to end, and the server is destroyed after that, not under them.
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    server.reset();
}

// Each row gives the keys put into a settings file and the Preferences that load() must make of
// them. A key a row leaves out must come back as its default. Two rules run through the numeric
// rows: a number out of range moves to the nearest bound, and a text that is no whole number gives
// the default.
void tst_Settings::load_data()
{
    QTest::addColumn<Values>("stored");
    QTest::addColumn<Preferences>("expected");
    const QString agent = Preferences::defaultUserAgent();
    const Preferences defaults;
    // Pins the defaults in plain numbers: 2 checks, 2 workers, 30 s, 10 min, redirects not
    // followed, 1000 ms. The rows below repeat these numbers for the fields they leave alone, so a
    // changed default must be changed there too.
    QCOMPARE(defaults, preferences(2, 2, QStringLiteral("Mozilla/5.0"), 30, 10, false, 1000));

    QTest::newRow("nothing stored") << Values() << defaults;
    QTest::newRow("in range")
        << Values({{"preferences/checksAtATime", 7}, {"preferences/crawlWorkers", 3},
                   {"preferences/userAgent", "FancyBot/2.1 (+http://bot.example)"},
                   {"preferences/transferTimeoutSeconds", 45},
                   {"preferences/overallTimeoutMinutes", 90}})
        << preferences(7, 3, "FancyBot/2.1 (+http://bot.example)", 45, 90);
    // The largest values of three fields and the smallest of the transfer limit. They must come
    // back unchanged, which shows that the bounds themselves are allowed.
    QTest::newRow("at the bounds")
        << Values({{"preferences/checksAtATime", 32}, {"preferences/crawlWorkers", 16},
                   {"preferences/transferTimeoutSeconds", 1},
                   {"preferences/overallTimeoutMinutes", 1440}})
        << preferences(32, 16, agent, 1, 1440);
    // The values 0, -3, 0 and -1 all become 1, the least of their fields, and not the defaults 2,
    // 2, 30 and 10.
    QTest::newRow("below the bounds")
        << Values({{"preferences/checksAtATime", 0}, {"preferences/crawlWorkers", -3},
                   {"preferences/transferTimeoutSeconds", 0},
                   {"preferences/overallTimeoutMinutes", -1}})
        << preferences(1, 1, agent, 1, 1);
    // Just past the bound and far past it end alike: 33 becomes 32, 1000 becomes 16, 601 becomes
    // 600 and 100000 becomes 1440.
    QTest::newRow("above the bounds")
        << Values({{"preferences/checksAtATime", 33}, {"preferences/crawlWorkers", 1000},
                   {"preferences/transferTimeoutSeconds", 601},
                   {"preferences/overallTimeoutMinutes", 100000}})
        << preferences(32, 16, agent, 600, 1440);
    // "2.5" is not cut to 2, and "99999999999999" does not fit an int, so it counts as no number:
    // the result is the default 10, not the upper bound 1440 that a large number in int range
    // gives.
    QTest::newRow("not numbers")
        << Values({{"preferences/checksAtATime", "many"}, {"preferences/crawlWorkers", "2.5"},
                   {"preferences/transferTimeoutSeconds", ""},
                   {"preferences/overallTimeoutMinutes", "99999999999999"}})
        << defaults;
    Preferences fragments = defaults;
    fragments.checkFragments = true;
    QTest::newRow("check fragments") << Values({{"preferences/checkFragments", true}})
                                     << fragments;
    // Spaces around a number do no harm: " 5 " is read as 5, while the keys not stored stay at
    // their defaults.
    QTest::newRow("numbers as text with spaces")
        << Values({{"preferences/checksAtATime", " 5 "}}) << preferences(5, 2, agent, 30, 10);
    QTest::newRow("empty user agent") << Values({{"preferences/userAgent", ""}}) << defaults;
    QTest::newRow("slow page in range") << Values({{"preferences/slowPageMs", 2500}})
                                        << preferences(2, 2, agent, 30, 10, false, 2500);
    QTest::newRow("slow page at its bounds, low") << Values({{"preferences/slowPageMs", 1}})
                                                  << preferences(2, 2, agent, 30, 10, false, 1);
    QTest::newRow("slow page at its bounds, high")
        << Values({{"preferences/slowPageMs", 600000}})
        << preferences(2, 2, agent, 30, 10, false, 600000);
    // Bounded like the other numbers: 0 becomes 1 here, and 600001 becomes 600000 in the next row.
    QTest::newRow("slow page below its bounds") << Values({{"preferences/slowPageMs", 0}})
                                                << preferences(2, 2, agent, 30, 10, false, 1);
    QTest::newRow("slow page above its bounds") << Values({{"preferences/slowPageMs", 600001}})
                                                << preferences(2, 2, agent, 30, 10, false, 600000);
    QTest::newRow("slow page not a number") << Values({{"preferences/slowPageMs", "1s"}})
                                            << defaults;
    QTest::newRow("blank user agent") << Values({{"preferences/userAgent", "   "}}) << defaults;
    // Blanks and tabs at the ends are cut off and the rest is kept. A value that is nothing but
    // blanks, as in the row before, has nothing left and gives the default.
    QTest::newRow("padded user agent")
        << Values({{"preferences/userAgent", "  Bot/1 \t"}}) << preferences(2, 2, "Bot/1", 30, 10);
    // A line break inside the value would end the User-Agent header and begin another one. The
    // whole value is refused and the default taken; the part before the break is not used.
    QTest::newRow("user agent with a line break")
        << Values({{"preferences/userAgent", "Bot/1\r\nX-Injected: yes"}}) << defaults;
    QTest::newRow("user agent not ASCII")
        << Values({{"preferences/userAgent", QStringLiteral("Робот/1")}}) << defaults;
    // Too long is cut, not refused: 600 characters become the first 512.
    QTest::newRow("user agent too long")
        << Values({{"preferences/userAgent", QString(600, QLatin1Char('a'))}})
        << preferences(2, 2, QString(512, QLatin1Char('a')), 30, 10);
    QTest::newRow("redirects followed")
        << Values({{"preferences/followRedirects", true}})
        << preferences(2, 2, agent, 30, 10, true);
    // An ini file holds text, so a truth value has to be understood from the word as well.
    QTest::newRow("redirects followed, as text")
        << Values({{"preferences/followRedirects", "true"}})
        << preferences(2, 2, agent, 30, 10, true);
    QTest::newRow("redirects not followed")
        << Values({{"preferences/followRedirects", false}}) << defaults;
    QTest::newRow("table font")
        << Values({{"preferences/tableFont", "systemFixed"}, {"preferences/tableFontSize", 12}})
        << withTableFont(defaults, Preferences::TableFace::SystemFixed, 12);
    QTest::newRow("table font system, smallest")
        << Values({{"preferences/tableFont", "system"}, {"preferences/tableFontSize", 6}})
        << withTableFont(defaults, Preferences::TableFace::System, 6);
    // The two keys are judged apart: the unknown face becomes Courier, while the size 99 moves to
    // its upper bound 24 instead of the default 8.
    QTest::newRow("table font unknown, size above the bounds")
        << Values({{"preferences/tableFont", "Comic"}, {"preferences/tableFontSize", 99}})
        << withTableFont(defaults, Preferences::TableFace::Courier, 24);
    // A size of 2 moves up to 6, the least allowed; the face, not stored here, stays the default.
    QTest::newRow("table font size below the bounds")
        << Values({{"preferences/tableFontSize", 2}})
        << withTableFont(defaults, defaults.tableFace, 6);
    QTest::newRow("table font size not a number")
        << Values({{"preferences/tableFontSize", "big"}}) << defaults;
    QTest::newRow("politeness in range")
        << Values({{"preferences/perHost", 2}, {"preferences/hostDelayMs", 500},
                   {"preferences/retries", 3}})
        << polite(defaults, 2, 500, 3);
    QTest::newRow("politeness at the bounds")
        << Values({{"preferences/perHost", 32}, {"preferences/hostDelayMs", 60000},
                   {"preferences/retries", 10}})
        << polite(defaults, 32, 60000, 10);
    // Three fields, each bounded by itself: 33 per host becomes 32, a delay of -5 ms becomes 0,
    // and 11 retries become 10.
    QTest::newRow("politeness out of bounds")
        << Values({{"preferences/perHost", 33}, {"preferences/hostDelayMs", -5},
                   {"preferences/retries", 11}})
        << polite(defaults, 32, 0, 10);
    QTest::newRow("politeness not numbers")
        << Values({{"preferences/perHost", "two"}, {"preferences/hostDelayMs", "1.5"},
                   {"preferences/retries", ""}})
        << defaults;
}

// Through a real settings file: written, synced, read back by another QSettings object.
void tst_Settings::load()
{
    QFETCH(Values, stored);
    QFETCH(Preferences, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("settings.conf");
    {
        // The writer lives in its own block so that its destructor has written the file before the
        // reader opens the same path.
        QSettings writer(path, QSettings::IniFormat);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            writer.setValue(it.key(), it.value());
    }
    const QSettings reader(path, QSettings::IniFormat);
    QCOMPARE(Preferences::load(reader), expected);
}

// The same bounds as in load_data(), now applied to values set in code and passed through save().
// The expected column is what load() must return afterwards.
void tst_Settings::saveStoresBoundedValues_data()
{
    QTest::addColumn<Preferences>("saved");
    QTest::addColumn<Preferences>("expected");
    QTest::newRow("defaults") << Preferences() << Preferences();
    QTest::newRow("chosen") << preferences(4, 8, "Bot/3", 5, 2) << preferences(4, 8, "Bot/3", 5, 2);
    QTest::newRow("redirects followed")
        << preferences(2, 2, "Bot/3", 30, 10, true) << preferences(2, 2, "Bot/3", 30, 10, true);
    QTest::newRow("politeness chosen")
        << polite(Preferences(), 1, 1000, 2) << polite(Preferences(), 1, 1000, 2);
    // The least value per host is 0, not 1 as for the checks at a time: -1 becomes 0, 70000 ms
    // becomes 60000, and 99 retries become 10.
    QTest::newRow("politeness out of range")
        << polite(Preferences(), -1, 70000, 99) << polite(Preferences(), 0, 60000, 10);
    // All five fields are off at once: 99 checks become 32, 0 workers become 1, the line end
    // behind "Bot/3" is trimmed away, 0 s becomes 1 and 5000 min become 1440. The line break does
    // not lead to a refusal here because it stands at the end, where trimming removes it.
    QTest::newRow("out of range")
        << preferences(99, 0, "Bot/3\n", 0, 5000)
        << preferences(32, 1, "Bot/3", 1, 1440);
    // The empty text turns into the program's own User-Agent, and the other four numbers are the
    // defaults, so the result equals a new Preferences.
    QTest::newRow("empty user agent")
        << preferences(2, 2, "", 30, 10) << Preferences();
}

void tst_Settings::saveStoresBoundedValues()
{
    QFETCH(Preferences, saved);
    QFETCH(Preferences, expected);
    saved.save();
    QCOMPARE(Preferences::load(), expected);
    // What is in the file is bounded too, for a program version that reads it unchecked.
    const std::unique_ptr<QSettings> store = settingsStore();
    // Read from the store by key, past Preferences::load(), whose own bounding would hide a wrong
    // value in the file.
    QCOMPARE(store->value("preferences/checksAtATime").toInt(), expected.checksAtATime);
    QCOMPARE(store->value("preferences/userAgent").toString(), expected.userAgent);
}

// The rows follow one rule. Width and height are 80% of the available area, at most 1400 x 800 and
// at least the designed 932 x 475, each side by itself. The window is centred in the area, but its
// corner does not go above or left of the area's own.
void tst_Settings::firstStartGeometry_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    // Centred, the window would start at x = (900 - 932) / 2 = -16, outside the area; it is put at
    // 0 instead, and the same goes for y.
    QTest::newRow("smaller than designed: top left")
        << QRect(0, 0, 900, 400) << QRect(0, 0, 932, 475);
    // The sides differ: 80% of 800 is 640, so the width is the designed 932 and x is 0, while 80%
    // of 600 is 480, more than 475, so the height is 480 and y is (600 - 480) / 2 = 60.
    QTest::newRow("narrower than designed, taller")
        << QRect(0, 0, 800, 600) << QRect(0, 60, 932, 480);
    // 80% would be 800 x 400, below the designed size in both directions. The leftover space is 68
    // and 25, so the corner is at 34 and 12, the half pixel dropped.
    QTest::newRow("80% is less than designed")
        << QRect(0, 0, 1000, 500) << QRect(34, 12, 932, 475);
    // 80% is 1536 x 864, cut to 1400 x 800; the corner is (1920 - 1400) / 2 = 260 and (1080 - 800)
    // / 2 = 140.
    QTest::newRow("full HD: the largest size")
        << QRect(0, 0, 1920, 1080) << QRect(260, 140, 1400, 800);
    // The width 1024 is 80% of 1280 and stays below 1400, while 80% of 1024 is 819 and is cut to
    // 800. The corner is half of what is left, 128 and 112.
    QTest::newRow("80% narrower than the largest")
        << QRect(0, 0, 1280, 1024) << QRect(128, 112, 1024, 800);
    // The area does not start at 0, 0, so its own corner is added to the centring: 1920 + 260 and
    // 32 + (1048 - 800) / 2 = 32 + 124.
    QTest::newRow("second screen, panel on top")
        << QRect(1920, 32, 1920, 1048) << QRect(1920 + 260, 32 + 124, 1400, 800);
    // Here the width falls back to the least and the height is cut to the most: 864 becomes 932
    // and 1536 becomes 800.
    QTest::newRow("tall and narrow")
        << QRect(0, 0, 1080, 1920) << QRect(74, 560, 932, 800);
}

void tst_Settings::firstStartGeometry()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    // The leading :: is needed. Inside this class the bare name means the test slot, which takes
    // no arguments, and not the function under test.
    QCOMPARE(::firstStartGeometry(available, QSize(932, 475)), expected);
}

void tst_Settings::menu()
{
    MainWindow window;
    auto *menu = window.findChild<QMenu *>("menuSettings");
    QVERIFY(menu);
    QCOMPARE(menu->title(), QStringLiteral("&Settings"));
    auto *action = window.findChild<QAction *>("actionSettings");
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("&Preferences..."));
    QCOMPARE(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
    // Compares the whole list, so a second entry or a separator in the menu fails as well.
    QCOMPARE(menu->actions(), QList<QAction *>({action}));
    // No other action of the window has its keys.
    const QList<QAction *> actions = window.findChildren<QAction *>();
    // Qt treats keys shared by two active actions of a window as ambiguous and triggers neither,
    // so a clash would make both shortcuts useless.
    for (const QAction *other : actions) {
        if (other != action)
            QVERIFY2(other->shortcut() != action->shortcut(), qPrintable(other->objectName()));
    }
}

// A label with a shortcut letter names the field it leads to; without one the "&" would show
// as it is typed.
void tst_Settings::dialogLabelsHaveBuddies()
{
    MainWindow window;
    openPreferences(window, [](SettingsDialog *dialog) {
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            // In a label "&&" stands for a plain "&" and is no shortcut letter. Such pairs are
            // removed first, so that any "&" still left marks a letter that needs a buddy.
            const QString text = QString(label->text()).remove(QStringLiteral("&&"));
            if (text.contains(QLatin1Char('&')))
                QVERIFY2(label->buddy(), qPrintable(label->text()));
        }
        click(dialog, QDialogButtonBox::Cancel);
    });
}

// OK keeps what was typed (also in the store, for the next window), Cancel keeps what was
// there, Restore Defaults fills in the program's own values and OK stores them.
void tst_Settings::dialogRoundTrip()
{
    // The values differ from the defaults pinned in load_data(), for example 5 checks against 2
    // and 2500 ms against 1000. A field that is not stored, or not shown again, would come back as
    // its default and be seen.
    Preferences chosen =
        polite(withTableFont(preferences(5, 3, "FancyBot/1.0", 12, 20, true, 2500),
                             Preferences::TableFace::System, 10),
               2, 250, 3);
    chosen.checkFragments = true;
    MainWindow window;
    openPreferences(window, [](SettingsDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("SettingsDialog"));
        QCOMPARE(shown(dialog), Preferences());
        click(dialog, QDialogButtonBox::Cancel);
    });
    choose(window, chosen);
    openPreferences(window, [&](SettingsDialog *dialog) {
        QCOMPARE(shown(dialog), chosen);
        // Typed and then cancelled: the next opening must show `chosen` and none of these nines.
        fill(dialog, preferences(9, 9, "Other/1", 9, 9, false, 9));
        click(dialog, QDialogButtonBox::Cancel);
    });
    openPreferences(window, [&](SettingsDialog *dialog) {
        QCOMPARE(shown(dialog), chosen);
        // OK without a change stores the fields as shown, so this also checks that a value
        // survives the way through the widgets once more.
        click(dialog, QDialogButtonBox::Ok);
    });
    QCOMPARE(Preferences::load(), chosen);

    {
        // A window made after the store was written shows that the dialog's values come from the
        // store and are not just kept in the first window.
        MainWindow second;
        openPreferences(second, [&](SettingsDialog *dialog) {
            QCOMPARE(shown(dialog), chosen);
            dialog->findChild<QPushButton *>("restoreDefaultsButton")->click();
            QCOMPARE(shown(dialog), Preferences());
            QVERIFY(dialog->isVisible());       // Restore Defaults does not close it
            click(dialog, QDialogButtonBox::Ok);
        });
    }
    QCOMPARE(Preferences::load(), Preferences());

    // An emptied User-Agent field is the program's own User-Agent.
    openPreferences(window, [](SettingsDialog *dialog) {
        dialog->findChild<QLineEdit *>("userAgentEdit")->clear();
        click(dialog, QDialogButtonBox::Ok);
    });
    QCOMPARE(Preferences::load().userAgent, QStringLiteral("Mozilla/5.0"));
}

// Every request is held until the (shortened) transfer limit ends it, so the server sees each
// batch whole: exactly the chosen number at once, never more.
void tst_Settings::checksAtATime_data()
{
    placesAtOnce("checks");
}

// One address more than there are places. With 4 checks, four of five requests are held and the
// fifth row has to wait until the 2 s limit frees a place, so a peak of 4 shows both that the
// places are all used and that the limit holds.
void tst_Settings::checksAtATime()
{
    QFETCH(int, checks);
    server->setFallback([](const TestServer::Request &) { return silence(); });
    MainWindow window;
    Preferences p;
    p.checksAtATime = checks;
    p.transferTimeoutS = 2;
    choose(window, p);

    QStringList urls;
    for (int i = 0; i <= checks; ++i)
        urls << server->url("/p" + QString::number(i));
    window.addGrabbedUrls(urls);
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 60000);
    QCOMPARE(server->requestCount(), checks + 1);
    QCOMPARE(server->peakPending(), checks);
    // A request that ends by the limit counts as an error, so the column must hold kError in all
    // checks + 1 rows.
    QCOMPARE(columnTexts(tableOf(window), ResultsTable::CodeColumn),
             QStringList(QVector<QString>(checks + 1, ResultsTable::kError).toList()));
}

// More places chosen while a row waits for one: it goes out as the walk's wait looks again,
// once, and the rows after it use the new places.
void tst_Settings::checksRaisedDuringWalk()
{
    // The answers are delayed by 800 ms, well past the 200 ms of the timer below, so the first two
    // requests are still held when the dialog opens.
    server->setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::response(200, "text/plain", "fine"), 800);
    });
    MainWindow window;
    QStringList urls;
    for (int i = 0; i < 5; ++i)
        urls << server->url("/p" + QString::number(i));
    window.addGrabbedUrls(urls);
    // Stays -1 if the timer does not fire before click() returns, which the compare with 2 below
    // would show.
    int requestsBefore = -1;
    // Runs while START's click is still being worked on, from the event loop of the walk. Two
    // requests are out then, as the default is two checks at a time.
    QTimer::singleShot(200, &window, [&] {
        requestsBefore = server->requestCount();
        openPreferences(window, [](SettingsDialog *dialog) {
            // Begins with what the dialog shows, so that OK changes the number of checks and
            // nothing else.
            Preferences p = shown(dialog);
            p.checksAtATime = 4;
            fill(dialog, p);
            click(dialog, QDialogButtonBox::Ok);
        });
    });
    window.findChild<QPushButton *>("startButton")->click();
    // Checked straight after click(), so it also relies on the walk not returning before the
    // dialog was answered.
    QCOMPARE(requestsBefore, 2);
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 10000);
    // Five rows, five requests: the row that was waiting when the limit changed was not sent
    // twice. The peak of 4 comes from the two held requests and the two that joined them, with the
    // fifth left waiting.
    QCOMPARE(server->requestCount(), 5);
    QCOMPARE(server->peakPending(), 4);
}

// The same for the Site Grabber's workers: each linked page's HEAD is held until the limit.
void tst_Settings::crawlWorkers_data()
{
    placesAtOnce("workers");
}

void tst_Settings::crawlWorkers()
{
    QFETCH(int, workers);
    // One linked page more than there are workers, so that a page has to wait and the peak shows
    // the limit.
    serveLinks(*server, workers + 1);
    // robots.txt has to be answered at once, or it would be held until the limit like the pages.
    // The start page has routes of its own from serveLinks(), so the silence is left to the linked
    // pages.
    server->setFallback([](const TestServer::Request &request) {
        return request.path == "/robots.txt" ? TestServer::answer(TestServer::response(
                                                   404, "text/plain", "none", {}, "Not Found"))
                                             : silence();
    });
    Preferences p;
    p.crawlWorkers = workers;
    p.transferTimeoutS = 2;
    // Saved before the Grabber is made, as there is no window here whose dialog could pass the
    // values on.
    p.save();

    Grabber grabber;        // its own engine, with the stored preferences
    grabber.show();
    grabber.findChild<QLineEdit *>("lineEdit")->setText(server->url("/"));
    grabber.findChild<QPushButton *>("scanButton")->click();
    // No QTRY here: the click on Scan returns when the crawl is over, and no worker may be left by
    // then.
    QCOMPARE(grabber.grabThreadCount(), 0);
    // The start page's HEAD and GET, robots.txt, and one HEAD per linked page.
    QCOMPARE(server->requestCount(), 3 + workers + 1);
    QCOMPARE(server->peakPending(), workers);
    // The start page and the workers + 1 linked pages: a page that did not answer is listed all
    // the same.
    QCOMPARE(grabber.findChild<QListWidget *>("listWidget")->count(), 1 + workers + 1);
}

void tst_Settings::userAgentOfCheck_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("chosen") << "FancyBot/1.0 (+http://bot.example)"
                            << QByteArray("FancyBot/1.0 (+http://bot.example)");
    QTest::newRow("empty: the program's own") << "" << QByteArray("Mozilla/5.0");
}

// The header of a check (typed into the dialog) and of a sitemap load from the same window.
void tst_Settings::userAgentOfCheck()
{
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    server->route("/page", TestServer::response(200, "text/plain", "fine"));
    MainWindow window;
    openPreferences(window, [&](SettingsDialog *dialog) {
        dialog->findChild<QLineEdit *>("userAgentEdit")->setText(typed);
        click(dialog, QDialogButtonBox::Ok);
    });
    // This one row is the first of the two requests the test expects; the sitemap itself is the
    // second.
    window.addGrabbedUrls({server->url("/page")});
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 30000);
    QCOMPARE(cellText(tableOf(window), 0, ResultsTable::CodeColumn), QStringLiteral("200"));

    // The address in the sitemap is added to the table but not checked, as START is not pressed
    // again. It therefore adds a row and no request.
    server->route("/sitemap.xml", TestServer::response(200, "application/xml",
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\"><url><loc>"
        "http://127.0.0.1/a</loc></url></urlset>"));
    loadFromSitemapUrl(&window, server->url("/sitemap.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(tableOf(window)->rowCount(), 2, 30000);
    // Checks the number of requests along with the header: one for the page and one for the
    // sitemap, both with the agent expected.
    QCOMPARE(userAgentsOf(*server), QByteArrayList({sent, sent}));
}

// The crawl through the window's Site Grabber sends the chosen User-Agent everywhere, and
// robots.txt is read for that User-Agent's product token: the group for FancyBot forbids
// /private, the group for everybody else forbids nothing.
void tst_Settings::userAgentOfCrawl()
{
    serveLinks(*server, 0);
    // Replaces the GET route that serveLinks() made for the start page, whose HEAD route is kept.
    server->route("GET", "/", TestServer::answer(htmlAnswer("<a href=/open>o</a>"
                                                            "<a href=/private>p</a>")));
    // /private gets working routes as well. Were it requested, it would be answered and show up in
    // the recorded paths.
    for (const QByteArray &path : {QByteArray("/open"), QByteArray("/private")}) {
        server->route("HEAD", path, TestServer::answer(TestServer::headResponse("text/html")));
        server->route("GET", path, TestServer::answer(htmlAnswer("nothing")));
    }
    server->route("/robots.txt", TestServer::response(200, "text/plain",
        "User-agent: FancyBot\nDisallow: /private\n\nUser-agent: *\nDisallow:\n"));

    MainWindow window;
    Preferences p;
    p.userAgent = QStringLiteral("FancyBot/1.0 (+http://bot.example)");
    choose(window, p);
    QStringList entries;
    int pagesLeft = -1;
    // The crawl runs inside the modal Grabber, so its results are copied out before Cancel closes
    // it. The -1 in pagesLeft would remain if the window did not open.
    answerModal<Grabber>(&window, [&](Grabber *grabber) {
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server->url("/"));
        grabber->findChild<QPushButton *>("scanButton")->click();
        pagesLeft = grabber->grabThreadCount();
        entries = listTexts(grabber->findChild<QListWidget *>("listWidget"));
        grabber->findChild<QPushButton *>("cancelButton")->click();
    });
    window.findChild<QAction *>("action_Grab_from_site")->trigger();

    QCOMPARE(pagesLeft, 0);
    // /private is still listed, in the order of the links: robots.txt keeps the page from being
    // requested, not from being an entry.
    QCOMPARE(entries, QStringList({server->url("/"), server->url("/open"),
                                   server->url("/private")}));
    QStringList paths;
    const QList<TestServer::Request> requests = server->requests();
    for (const TestServer::Request &request : requests)
        paths << QString::fromLatin1(request.path);
    QVERIFY2(!paths.contains("/private"), qPrintable(paths.join(' ')));
    QVERIFY(paths.contains("/open"));
    const QByteArrayList agents = userAgentsOf(*server);
    // Builds a list of the same length that holds nothing but the chosen agent, so one request
    // with another header, that for robots.txt included, makes the compare fail.
    QCOMPARE(agents, QByteArrayList(QVector<QByteArray>(agents.size(), p.userAgent.toLatin1())
                                        .toList()));
}

// A limit of 1 s set in the dialog ends an answer that stalls after its headers, where the
// program's own limit would wait 30 s.
void tst_Settings::transferLimitFromDialog()
{
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                            "Content-Length: 1000\r\n\r\n";
    TestServer::Reply stall;
    stall.raw = head + QByteArray(1000, 'x');
    stall.behaviour = TestServer::Reply::Stall;
    // Counts from the start of the raw answer: the complete headers and 10 of the promised 1000
    // body bytes go out, and then nothing more.
    stall.bytes = head.size() + 10;
    server->route("/stalls", stall);

    MainWindow window;
    Preferences p;
    p.transferTimeoutS = 1;
    choose(window, p);
    window.addGrabbedUrls({server->url("/stalls")});
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    // The status line with 200 had arrived, yet a body that is cut off by the limit makes the row
    // an error and not a 200.
    QCOMPARE(cellText(tableOf(window), 0, ResultsTable::CodeColumn),
             QString::fromLatin1(ResultsTable::kError));
}

// The table's font: Courier 8 as it always was until another is chosen; a choice applies to
// the table (and its frozen column) at once and to the next window from its start.
void tst_Settings::tableFont()
{
    const Preferences defaults;
    QCOMPARE(defaults.tableFace, Preferences::TableFace::Courier);
    QCOMPARE(defaults.tableFontSize, 8);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Taken from the first window while the table has its own font, and used again in the second
    // block to check that the height goes back. It is declared outside the blocks for that reason.
    int styleRowHeight = 0;
    {
        MainWindow window;
        // tableOf() gives a more general type; the cast is needed for frozenColumn().
        auto *table = dynamic_cast<ResultsTableWidget *>(tableOf(window));
        QVERIFY(table);
        QCOMPARE(table->font().family(), QStringLiteral("Courier"));
        QCOMPARE(table->font().pointSize(), 8);
        styleRowHeight = table->verticalHeader()->defaultSectionSize();
        openPreferences(window, [](SettingsDialog *dialog) {
            QCOMPARE(tableFontCombo(dialog)->currentText(), QStringLiteral("Courier"));
            QCOMPARE(spin(dialog, "tableFontSizeSpinBox")->value(), 8);
            QCOMPARE(spin(dialog, "tableFontSizeSpinBox")->suffix(), QStringLiteral(" pt"));
            QCOMPARE(tableFontCombo(dialog)->count(), 3);
            click(dialog, QDialogButtonBox::Cancel);
        });
        QCOMPARE(table->font().family(), QStringLiteral("Courier"));

        choose(window, withTableFont(defaults, Preferences::TableFace::SystemFixed, 20));
        QCOMPARE(table->font().family(), fixed.family());
        QCOMPARE(table->font().pointSize(), 20);
        QCOMPARE(table->frozenColumn()->font(), table->font());
        // Rows grow to hold a line of the bigger font, in both views.
        QVERIFY(table->verticalHeader()->defaultSectionSize()
                > QFontMetrics(table->font()).height());
        QVERIFY(table->verticalHeader()->defaultSectionSize() > styleRowHeight);
        // The frozen column is a view of its own beside the table. With another row height its
        // rows would no longer line up with those of the table.
        QCOMPARE(table->frozenColumn()->verticalHeader()->defaultSectionSize(),
                 table->verticalHeader()->defaultSectionSize());

        const std::unique_ptr<QSettings> store = settingsStore();
        // The face is stored as a word, not as the enumerator's number, and the same word is read
        // back in load_data().
        QCOMPARE(store->value("preferences/tableFont").toString(), QStringLiteral("systemFixed"));
        QCOMPARE(store->value("preferences/tableFontSize").toInt(), 20);
    }
    {
        // The first window is gone by now, so the font can come from nowhere but the store.
        MainWindow window;
        QCOMPARE(tableOf(window)->font().family(), fixed.family());
        QCOMPARE(tableOf(window)->font().pointSize(), 20);
        // Back to the table's own face: the rows take the style's height again.
        choose(window, defaults);
        QCOMPARE(tableOf(window)->font().family(), QStringLiteral("Courier"));
        QCOMPARE(tableOf(window)->font().pointSize(), 8);
        QCOMPARE(tableOf(window)->verticalHeader()->defaultSectionSize(), styleRowHeight);
    }
    // A third window shows that the way back to the defaults was stored too, and not just applied
    // to the second window's table.
    MainWindow window;
    QCOMPARE(tableOf(window)->font().family(), QStringLiteral("Courier"));
    QCOMPARE(tableOf(window)->font().pointSize(), 8);
}

// Four checks at a time, one per host: the slow answers reach the server one at a time.
void tst_Settings::perHostLimitFromDialog()
{
    server->setFallback([](const TestServer::Request &) {
        return TestServer::answer(TestServer::response(200, "text/plain", "ok"), 50);
    });
    MainWindow window;
    Preferences p;
    // Four places would let four of the six requests be pending together, as in checksAtATime().
    // All six go to one host, so the limit of 1 per host is what brings the peak down to 1.
    p.checksAtATime = 4;
    p.perHost = 1;
    choose(window, p);
    QStringList addresses;
    for (int i = 0; i < 6; ++i)
        addresses << server->url(QStringLiteral("/host/%1").arg(i));
    window.addGrabbedUrls(addresses);
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 20000);
    QCOMPARE(server->requestCount(), 6);
    QCOMPARE(server->peakPending("127.0.0.1"), 1);
}

// A window closed after the user resized it, resized and moved columns: the next window opens
// the same. A window without anything stored has the designed widths.
// The staging fields: header lines (blank and unusable ones left out), the hosts, the cookie
// file and the certificate box, kept between runs; the status bar says while certificates
// go unverified.
void tst_Settings::stagingDialogRoundTrip()
{
    const StagingCredentials staging;
    QVERIFY(staging.isValid());
    MainWindow window;
    auto *label = window.statusBar()->findChild<QLabel *>("insecureLabel");
    QVERIFY(label);
    // The window is not shown in this test, so isVisible() would be false in any case. isHidden()
    // and isVisibleTo() look at the label's own state instead.
    QVERIFY(label->isHidden());
    openPreferences(window, [&staging](SettingsDialog *dialog) {
        QCOMPARE(dialog->findChild<QPlainTextEdit *>("headersEdit")->toPlainText(), QString());
        QVERIFY(!dialog->findChild<QCheckBox *>("insecureCheckBox")->isChecked());
        // Of the lines typed, two are kept. Spaces around a line are cut and the part after the
        // colon is put back with one space, so "  Authorization:Basic dTpw " is stored as
        // "Authorization: Basic dTpw". The blank line and the one without a colon are dropped.
        dialog->findChild<QPlainTextEdit *>("headersEdit")
            ->setPlainText("X-Token: abc\n\n  Authorization:Basic dTpw \nno header here\n");
        // Hosts are read line by line like the headers: trimmed, with the empty line left out, so
        // two remain.
        dialog->findChild<QPlainTextEdit *>("headerHostsEdit")
            ->setPlainText(" stage.example.com \n\ncdn.example.com");
        auto *problem = dialog->findChild<QLabel *>("cookieFileProblem");
        QVERIFY(problem->isHidden());
        dialog->findChild<QLineEdit *>("cookieFileEdit")->setText(staging.cookieFile());
        // An existing file raises no complaint. The label follows the field as the text changes,
        // without OK being pressed.
        QVERIFY(problem->isHidden());
        dialog->findChild<QLineEdit *>("cookieFileEdit")->setText("/nonexistent/cookies.txt");
        QVERIFY(problem->isVisibleTo(dialog));      // no such file
        dialog->findChild<QCheckBox *>("insecureCheckBox")->setChecked(true);
        click(dialog, QDialogButtonBox::Ok);
    });
    const Preferences stored = Preferences::load();
    QCOMPARE(stored.headers, QStringList({"X-Token: abc", "Authorization: Basic dTpw"}));
    QCOMPARE(stored.headerHosts, QStringList({"stage.example.com", "cdn.example.com"}));
    // The label about the missing file informs but does not refuse: OK stores the path as typed.
    QCOMPARE(stored.cookieFile, QStringLiteral("/nonexistent/cookies.txt"));
    QVERIFY(stored.insecure);
    QVERIFY(label->isVisibleTo(&window));
    QCOMPARE(label->text(), QStringLiteral("TLS certificates not verified"));
    // The note is a widget of its own in the status bar. The message area stays free for START's
    // texts.
    QCOMPARE(window.statusBar()->currentMessage(), QString());

    MainWindow second;
    QVERIFY(second.statusBar()->findChild<QLabel *>("insecureLabel")->isVisibleTo(&second));
    openPreferences(second, [](SettingsDialog *dialog) {
        QCOMPARE(dialog->findChild<QPlainTextEdit *>("headersEdit")->toPlainText(),
                 QStringLiteral("X-Token: abc\nAuthorization: Basic dTpw"));
        QCOMPARE(dialog->findChild<QPlainTextEdit *>("headerHostsEdit")->toPlainText(),
                 QStringLiteral("stage.example.com\ncdn.example.com"));
        QCOMPARE(dialog->findChild<QLineEdit *>("cookieFileEdit")->text(),
                 QStringLiteral("/nonexistent/cookies.txt"));
        QVERIFY(dialog->findChild<QCheckBox *>("insecureCheckBox")->isChecked());
        dialog->findChild<QPushButton *>("restoreDefaultsButton")->click();
        QCOMPARE(dialog->findChild<QPlainTextEdit *>("headersEdit")->toPlainText(), QString());
        click(dialog, QDialogButtonBox::Ok);
    });
    // The defaults must cover the staging fields as well, since all of them were set before this
    // OK.
    QCOMPARE(Preferences::load(), Preferences());
    QVERIFY(second.statusBar()->findChild<QLabel *>("insecureLabel")->isHidden());
}

// The first column is what is set, the second what must come back. The kept rows hold characters
// that mean something to QSettings or to an ini file; the last row holds lines that are no usable
// header.
void tst_Settings::stagingValuesStored_data()
{
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("none") << QStringList() << QStringList();
    // QSettings separates the items of a list by commas in an ini file, so a header must not come
    // back as two items.
    QTest::newRow("a comma in the value") << QStringList{"Accept: text/html, */*"}
                                          << QStringList{"Accept: text/html, */*"};
    // QSettings gives a leading "@" and quotes a meaning of their own in stored text; here they
    // must stay plain characters.
    QTest::newRow("quotes and an at sign")
        << QStringList{"X-A: \"q\"", "X-B: @Variant(x)"}
        << QStringList{"X-A: \"q\"", "X-B: @Variant(x)"};
    // The doubled backslash is C++ notation: the value holds a backslash and an n, not a line
    // break.
    QTest::newRow("what an ini file means")
        << QStringList{"X-C: ;#=\\n [group]"} << QStringList{"X-C: ;#=\\n [group]"};
    // Unlike the User-Agent, a header value outside ASCII is kept and not replaced.
    QTest::newRow("not ASCII") << QStringList{"X-Name: Ёж"} << QStringList{"X-Name: Ёж"};
    // One of five is kept. The others have no colon, an empty name, a space in the name, or a line
    // break in the value; the last is dropped whole, not split into two headers.
    QTest::newRow("unusable lines left out")
        << QStringList{"no colon", "X-Ok: 1", ": no name", "X Bad: 2", "X-Line: a\r\nX-B: b"}
        << QStringList{"X-Ok: 1"};
}

// Whatever a header value holds, the settings file gives it back as it was.
void tst_Settings::stagingValuesStored()
{
    QFETCH(QStringList, headers);
    QFETCH(QStringList, kept);
    Preferences p;
    p.headers = headers;
    p.headerHosts = QStringList{"a.example", "b.example"};
    // The comma is there on purpose, for the same reason as in the header rows: the path must come
    // back as one text.
    p.cookieFile = QStringLiteral("/home/me/cookies, exported.txt");
    p.insecure = true;
    p.save();
    const Preferences loaded = Preferences::load();
    QCOMPARE(loaded.headers, kept);
    QCOMPARE(loaded.headerHosts, p.headerHosts);
    QCOMPARE(loaded.cookieFile, p.cookieFile);
    QVERIFY(loaded.insecure);
}

void tst_Settings::settingsFileOwnerOnly_data()
{
    QTest::addColumn<int>("before");            // the file's mode first; -1: no file
    QTest::newRow("new file") << -1;
    QTest::newRow("readable by all") << 0644;
    QTest::newRow("writable by the group") << 0664;
}

// Header values are kept in the settings file in plain text: it is made and kept 0600, by
// every write (the preferences, the Site Grabber's fields, the window's layout).
void tst_Settings::settingsFileOwnerOnly()
{
    QFETCH(int, before);
    const QString path = settingsStore()->fileName();
    // Gives the permission bits, with the file type masked out by 07777, or -1 if stat() fails
    // because there is no such file.
    const auto mode = [&path] {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0
                   ? int(info.st_mode & 07777) : -1;
    };
    // An earlier test or init() may have left the file; each row has to start without one.
    QFile::remove(path);
    QCOMPARE(mode(), -1);
    if (before >= 0) {
        {
            // Written with a plain QSettings and not through settingsStore(), so that the file
            // exists before the store's own handling of its mode. The block ends before chmod(),
            // as the write on destruction comes first.
            QSettings plain(path, QSettings::NativeFormat);
            plain.setValue("grabber/maxPages", 3);
        }
        // Sets the mode outright, so the start of the row does not depend on the umask of whoever
        // runs the tests.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
        QCOMPARE(mode(), before);
    }
    Preferences p;
    p.headers = QStringList{"Authorization: Bearer zq-token"};
    p.save();
    QCOMPARE(mode(), 0600);
    QVERIFY(readBytes(path).contains("zq-token"));      // in plain text, as the README says
    {
        MainWindow window;
        window.show();
        // A second writer, after the preferences. The mode must still be 0600, and the headers
        // saved before must still be in the file.
        window.close();                                 // stores the layout
    }
    QCOMPARE(mode(), 0600);
    QCOMPARE(Preferences::load().headers, p.headers);
}

void tst_Settings::windowCredentialsToGivenHosts_data()
{
    QTest::addColumn<QStringList>("named");     // Preferences' hosts
    QTest::addColumn<bool>("toLocalhost");
    QTest::newRow("the list's and the addresses' hosts") << QStringList() << false;
    QTest::newRow("localhost named") << QStringList{"localhost"} << true;
}

// The window's header and cookie file: with every request to the hosts of the rows at START,
// the remote sitemap's and the Site Grabber's start page, never to a sitemap on another host
// an index lists, nor to a link off the site.
void tst_Settings::windowCredentialsToGivenHosts()
{
    QFETCH(QStringList, named);
    QFETCH(bool, toLocalhost);
    const StagingCredentials staging;
    QVERIFY(staging.isValid());
    // The same server under a second name. The recorded requests can be told apart by the host
    // they were sent to, so one server plays both the site and the foreign host.
    const QString localhost = QStringLiteral("http://localhost:%1").arg(server->port());
    server->route("/index.xml", TestServer::response(200, "application/xml",
                                    indexXml({server->url("/s.xml"), localhost + "/t.xml"})));
    server->route("/s.xml", TestServer::response(200, "application/xml",
                                urlsetXml({server->url("/a")})));
    server->route("/t.xml", TestServer::response(200, "application/xml",
                                urlsetXml({server->url("/b")})));
    server->route("/a", TestServer::response(200, "text/plain", "a"));
    server->route("/b", TestServer::response(200, "text/plain", "b"));
    server->route("HEAD", "/", TestServer::answer(TestServer::headResponse("text/html")));
    server->route("GET", "/", TestServer::answer(htmlAnswer(
                                  "<a href=/a>a</a><a href=" + localhost.toUtf8() + "/c>c</a>")));
    server->route("/robots.txt", TestServer::response(404, "text/plain", "none"));

    Preferences p;
    p.headers = QStringList{QString::fromLatin1(staging.headerLine())};
    p.cookieFile = staging.cookieFile();
    p.headerHosts = named;
    // Saved before the window is made, since choose() does not carry the staging fields.
    p.save();
    MainWindow window;
    loadFromSitemapUrl(&window, server->url("/index.xml"));
    QTRY_COMPARE_WITH_TIMEOUT(tableOf(window)->rowCount(), 2, 30000);
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 30000);
    // The checks must be over before the crawl starts, so that the requests of both parts are
    // complete when they are counted.
    QTRY_COMPARE_WITH_TIMEOUT(checkThreadCount(), 0, 30000);
    int pagesLeft = -1;
    answerModal<Grabber>(&window, [&](Grabber *grabber) {
        grabber->findChild<QLineEdit *>("lineEdit")->setText(server->url("/"));
        grabber->findChild<QPushButton *>("scanButton")->click();
        pagesLeft = grabber->grabThreadCount();
        grabber->findChild<QPushButton *>("cancelButton")->click();
    });
    window.findChild<QAction *>("action_Grab_from_site")->trigger();
    QCOMPARE(pagesLeft, 0);

    // index, s.xml, GET /a and /b; robots.txt, HEAD and GET of /, HEAD of /a
    const QList<TestServer::Request> own = server->requestsTo("127.0.0.1");
    QCOMPARE(own.size(), 8);
    // The second argument says whether the credentials are expected; the result lists what is
    // wrong, so an empty list means that all eight requests are as they should be.
    QCOMPARE(StagingCredentials::wrong(own, true), QStringList());
    const QList<TestServer::Request> other = server->requestsTo("localhost");
    QCOMPARE(other.size(), 1);          // t.xml; the link to /c is off the site
    // The sitemap on localhost gets the header and cookies in the row that names this host in the
    // preferences, and goes without them in the other.
    QCOMPARE(StagingCredentials::wrong(other, toLocalhost), QStringList());
}

// The self-signed certificate is refused while certificates are verified, which gives ERROR, and
// accepted once the box is ticked, which gives the page's 200.
void tst_Settings::insecureFromDialog_data()
{
    QTest::addColumn<bool>("insecure");
    QTest::addColumn<QString>("code");
    QTest::newRow("verified") << false << "ERROR";
    QTest::newRow("not verified") << true << "200";
}

// The box applies to the window's checks at once; START's status texts stay as they are.
void tst_Settings::insecureFromDialog()
{
    QFETCH(bool, insecure);
    QFETCH(QString, code);
    const QString unavailable = TestServer::tlsUnavailable();
    // Without TLS support there is no server to ask, and the row is skipped with the reason
    // instead of failing.
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no HTTPS test server: ") + unavailable));
    // A second server for this test, as the shared one speaks plain HTTP. It is declared before
    // the window, so the window is destroyed first.
    TestServer tls(TestServer::Transport::TlsSelfSigned);
    tls.route("/page", TestServer::response(200, "text/plain", "staging"));
    MainWindow window;
    openPreferences(window, [&](SettingsDialog *dialog) {
        dialog->findChild<QCheckBox *>("insecureCheckBox")->setChecked(insecure);
        click(dialog, QDialogButtonBox::Ok);
    });
    QCOMPARE(window.statusBar()->findChild<QLabel *>("insecureLabel")->isVisibleTo(&window),
             insecure);
    window.addGrabbedUrls({tls.url("/page")});
    window.findChild<QPushButton *>("startButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(allRowsHaveCodes(window), 30000);
    QCOMPARE(cellText(tableOf(window), 0, ResultsTable::CodeColumn), code);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("All requests sent..."));
}

void tst_Settings::layoutRestored()
{
    // One width per logical column, in the order of ResultsTable's columns. A new column needs an
    // entry here, because the loop below reads one for each.
    const QList<int> designed = {500, 150, 150, 150, 100, 500, 500, 500, 500, 500, 500, 250};
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHeaderView *header = tableOf(window)->horizontalHeader();
        for (int column = 0; column < ResultsTable::ColumnCount; ++column)
            QCOMPARE(header->sectionSize(column), designed.at(column));
        window.resize(1010, 640);
        header->resizeSection(ResultsTable::TimeColumn, 321);
        // moveSection() takes positions on screen, not column numbers, so the column is first
        // turned into its place.
        header->moveSection(header->visualIndex(ResultsTable::CodeColumn), 0);
        // The window system may carry out a resize later, so the size is waited for; closing
        // earlier could store the old one.
        QTRY_COMPARE(window.size(), QSize(1010, 640));
        window.close();
    }
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.size(), QSize(1010, 640));
    QHeaderView *header = tableOf(window)->horizontalHeader();
    QCOMPARE(header->sectionSize(ResultsTable::TimeColumn), 321);
    QCOMPARE(header->visualIndex(ResultsTable::CodeColumn), 0);
    // Moving the code column to the front pushes the URL column from place 0 to place 1, and its
    // width of 500 goes with it.
    QCOMPARE(header->logicalIndex(1), int(ResultsTable::UrlColumn));
    QCOMPARE(header->sectionSize(ResultsTable::UrlColumn), 500);
}

// A stored header state that is no state of this table (another table's, garbage, one without
// its column count) is refused: the designed widths and order stay.
void tst_Settings::storedHeaderThatDoesNotFit_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QVariant>("columns");
    // A state from a real header of three columns, with a width of 77 that would be noticed if it
    // were taken over.
    QTableWidget other(0, 3);
    other.horizontalHeader()->resizeSection(0, 77);
    const QByteArray otherState = other.horizontalHeader()->saveState();
    // This state fits the table by its column count. What makes it unfit in the last two rows is
    // the stored count, which is missing or no number.
    QTableWidget same(0, ResultsTable::ColumnCount);
    same.horizontalHeader()->resizeSection(0, 77);
    same.horizontalHeader()->moveSection(ResultsTable::RobotsColumn, 0);
    const QByteArray sameState = same.horizontalHeader()->saveState();

    QTest::newRow("three columns") << otherState << QVariant(3);
    // The count is the right 12 here, so it is the state itself that has to be refused.
    QTest::newRow("garbage") << QByteArray("garbage") << QVariant(12);
    // An invalid QVariant means that the key for the count is not written at all.
    QTest::newRow("no column count") << sameState << QVariant();
    QTest::newRow("column count not a number") << sameState << QVariant("twelve");
}

void tst_Settings::storedHeaderThatDoesNotFit()
{
    QFETCH(QByteArray, state);
    QFETCH(QVariant, columns);
    {
        // Written and closed before the window is made, as the window reads its layout when it is
        // constructed.
        const std::unique_ptr<QSettings> store = settingsStore();
        store->setValue("window/tableHeader", state);
        if (columns.isValid())
            store->setValue("window/tableHeaderColumns", columns);
    }
    MainWindow window;
    QHeaderView *header = tableOf(window)->horizontalHeader();
    QCOMPARE(header->count(), int(ResultsTable::ColumnCount));
    // 500 is the designed width; the made-up states would give 77.
    QCOMPARE(header->sectionSize(0), 500);
    QCOMPARE(header->sectionSize(ResultsTable::RobotsColumn), 250);
    // In the state made for the right column count this column was moved to place 0. It has to
    // stand at its own place.
    QCOMPARE(header->visualIndex(ResultsTable::RobotsColumn), int(ResultsTable::RobotsColumn));
}

// Makes main() with a QApplication, which the widgets need. The moc file is included after it
// because the class is declared in a .cpp file: the generated code needs the full class before it.
QTEST_MAIN(tst_Settings)
#include "tst_settings.moc"
