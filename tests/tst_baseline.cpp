#include "rows/baseline.h"
#include "rows/resultcolumns.h"
#include "rows/tally.h"

#include <QTest>

// A run set against a saved run: which rows are new, fixed, changed or the same, and which got
// worse.
class tst_Baseline : public QObject
{
    Q_OBJECT

private slots:
    void marks_data();
    void marks();
    void occurrencesMatchInOrder();
    void gotWorse_data();
    void gotWorse();
};

namespace {

// A row given as "address status [title]"; the status "-" leaves the row unchecked, "ERROR"
// gives the error cell.
ResultRow row(const QString &address, const QString &status, const QString &title = QString())
{
    ResultRow result;
    result.cells = RowCells(address);
    if (status != QLatin1String("-")) {
        result.checked = true;
        result.cells.set(ResultsTable::CodeColumn, status);
        result.cells.set(ResultsTable::TimeColumn, QString::number(address.size() * 7));
    }
    if (!title.isNull())
        result.cells.set(ResultsTable::TitleColumn, title);
    return result;
}

QSet<QString> failing()
{
    return {QStringLiteral("4xx"), QStringLiteral("5xx"), QStringLiteral("error")};
}

} // namespace

Q_DECLARE_METATYPE(ResultRow)

void tst_Baseline::marks_data()
{
    QTest::addColumn<ResultRow>("before");
    QTest::addColumn<ResultRow>("now");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QVector<int>>("changed");

    const QString a = QStringLiteral("http://a.example/");
    const QVector<int> none;
    QTest::newRow("same answer") << row(a, "200", "Home") << row(a, "200", "Home") << "same"
                                 << none;
    ResultRow slower = row(a, "200", "Home");
    slower.cells.set(ResultsTable::TimeColumn, QStringLiteral("9999"));
    slower.cells.set(ResultsTable::SizeColumn, QStringLiteral("12"));
    slower.cells.set(ResultsTable::EncodingColumn, QStringLiteral("utf-8"));
    QTest::newRow("time, size and encoding are not compared")
        << row(a, "200", "Home") << slower << "same" << none;
    QTest::newRow("title changed") << row(a, "200", "Home") << row(a, "200", "Start")
                                   << "changed" << QVector<int>{ResultsTable::TitleColumn};
    QTest::newRow("title gone") << row(a, "200", "Home") << row(a, "200") << "changed"
                                << QVector<int>{ResultsTable::TitleColumn};
    QTest::newRow("empty title is not no title")
        << row(a, "200", "") << row(a, "200") << "changed"
        << QVector<int>{ResultsTable::TitleColumn};
    ResultRow marker = row(a, "200");
    marker.cells.setMoreThanOne(ResultsTable::TitleColumn);
    QTest::newRow("title became the marker") << row(a, "200", "Home") << marker << "changed"
                                             << QVector<int>{ResultsTable::TitleColumn};
    QTest::newRow("status 200 to 301") << row(a, "200") << row(a, "301") << "changed"
                                       << QVector<int>{ResultsTable::CodeColumn};
    QTest::newRow("status 404 to 200: fixed") << row(a, "404") << row(a, "200") << "fixed"
                                              << QVector<int>{ResultsTable::CodeColumn};
    QTest::newRow("ERROR to 301: fixed") << row(a, "ERROR") << row(a, "301") << "fixed"
                                         << QVector<int>{ResultsTable::CodeColumn};
    QTest::newRow("404 to 500: still failing, changed")
        << row(a, "404") << row(a, "500") << "changed" << QVector<int>{ResultsTable::CodeColumn};
    QTest::newRow("200 to 404: changed") << row(a, "200") << row(a, "404") << "changed"
                                         << QVector<int>{ResultsTable::CodeColumn};
    QTest::newRow("not checked before") << row(a, "-") << row(a, "200") << "changed"
                                        << QVector<int>{ResultsTable::CodeColumn};
    QTest::newRow("another address is new") << row(QStringLiteral("http://b.example/"), "200")
                                            << row(a, "200") << "new" << none;
    QTest::newRow("address compared exactly")
        << row(QStringLiteral("http://A.example/"), "200") << row(a, "200") << "new" << none;
}

void tst_Baseline::marks()
{
    QFETCH(ResultRow, before);
    QFETCH(ResultRow, now);
    QFETCH(QString, mark);
    QFETCH(QVector<int>, changed);
    const std::vector<Baseline::Comparison> comparisons =
        Baseline::compare({now}, {before}, failing());
    QCOMPARE(int(comparisons.size()), 1);
    QCOMPARE(Baseline::markName(comparisons[0].mark), mark);
    QCOMPARE(comparisons[0].changedColumns, changed);
    QCOMPARE(comparisons[0].saved, mark == QLatin1String("new") ? -1 : 0);
}

// The n-th occurrence of an address meets the n-th saved one; one more than were saved is new.
void tst_Baseline::occurrencesMatchInOrder()
{
    const QString a = QStringLiteral("http://a.example/");
    const QString b = QStringLiteral("http://b.example/");
    const std::vector<ResultRow> saved = {row(a, "200", "first"), row(b, "200"),
                                          row(a, "200", "second")};
    const std::vector<ResultRow> now = {row(b, "200"), row(a, "200", "first"),
                                        row(a, "200", "second"), row(a, "200", "second")};
    const std::vector<Baseline::Comparison> comparisons =
        Baseline::compare(now, saved, failing());
    QCOMPARE(int(comparisons.size()), 4);
    QCOMPARE(comparisons[0].saved, 1);
    QCOMPARE(comparisons[1].saved, 0);
    QCOMPARE(comparisons[2].saved, 2);
    QCOMPARE(comparisons[3].saved, -1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(comparisons[size_t(i)].mark, Baseline::Mark::Same);
    QCOMPARE(comparisons[3].mark, Baseline::Mark::New);
}

void tst_Baseline::gotWorse_data()
{
    QTest::addColumn<QString>("before");   // "" for a new row
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("worse");
    QTest::newRow("200 to 404") << "200" << "404" << true;
    QTest::newRow("404 to 404") << "404" << "404" << false;
    QTest::newRow("404 to 500") << "404" << "500" << false;
    QTest::newRow("404 to 200") << "404" << "200" << false;
    QTest::newRow("not checked to ERROR") << "-" << "ERROR" << true;
    QTest::newRow("new and failing") << "" << "503" << true;
    QTest::newRow("new and fine") << "" << "200" << false;
    QTest::newRow("301 is not failing") << "200" << "301" << false;
}

void tst_Baseline::gotWorse()
{
    QFETCH(QString, before);
    QFETCH(QString, now);
    QFETCH(bool, worse);
    const QString a = QStringLiteral("http://a.example/");
    std::vector<ResultRow> saved;
    if (!before.isEmpty())
        saved.push_back(row(a, before));
    const std::vector<ResultRow> rows = {row(a, now)};
    const std::vector<Baseline::Comparison> comparisons = Baseline::compare(rows, saved, failing());
    QCOMPARE(Baseline::gotWorse(rows[0], comparisons[0], saved, failing()), worse);
}

QTEST_GUILESS_MAIN(tst_Baseline)
#include "tst_baseline.moc"
