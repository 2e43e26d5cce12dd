#include "targets.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>

#include <functional>

// Every seed of the fuzz corpora and every input that once made a fuzz target fail, replayed
// through the same target functions in the normal and the sanitized builds.
class tst_FuzzRegressions : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

using Target = std::function<int(const uint8_t *, size_t)>;

static const QMap<QString, Target> &targets()
{
    static const QMap<QString, Target> all{
        {QStringLiteral("html"), FuzzTargets::html},
        {QStringLiteral("links"), FuzzTargets::links},
        {QStringLiteral("sitemap"), FuzzTargets::sitemap},
        {QStringLiteral("listlines"), FuzzTargets::listLines},
        {QStringLiteral("robots"), FuzzTargets::robots},
    };
    return all;
}

void tst_FuzzRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    for (const QString &target : targets().keys()) {
        int found = 0;
        // Seeds first, then the inputs kept from fuzzing findings.
        for (const QString &dirName : {QStringLiteral(FUZZ_CORPUS "/") + target,
                                       QStringLiteral(FIXTURES "/fuzz/") + target}) {
            const QDir dir(dirName);
            for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
                const QString label = target + QLatin1Char('/') + name;
                QTest::newRow(qPrintable(label)) << target << dir.filePath(name);
                ++found;
            }
        }
        if (found == 0)
            qFatal("no seed corpus for fuzz target %s", qPrintable(target));
    }
}

void tst_FuzzRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray input = file.readAll();
    // A failure shows as a crash, a sanitizer report or an escaping exception.
    QCOMPARE(targets().value(target)(reinterpret_cast<const uint8_t *>(input.constData()),
                                     size_t(input.size())),
             0);
}

QTEST_MAIN(tst_FuzzRegressions)
#include "tst_fuzzregressions.moc"
