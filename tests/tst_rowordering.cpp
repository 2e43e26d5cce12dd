#include "rows/rowordering.h"
#include "results/resultstable.h"

#include <QTest>

#include <vector>

Q_DECLARE_METATYPE(std::vector<int>)

class tst_RowOrdering : public QObject
{
    Q_OBJECT

private slots:
    void compareCells_data();
    void compareCells();
    void sortedRows_data();
    void sortedRows();
    void repeatedAddressRows_data();
    void repeatedAddressRows();
    void keptRowsFirst();
};

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

void tst_RowOrdering::compareCells_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("ascending");         // sign of compareCells(a, b, ascending)
    QTest::addColumn<int>("descending");

    const int code = ResultsTable::CodeColumn;
    const int time = ResultsTable::TimeColumn;
    const int size = ResultsTable::SizeColumn;
    const int title = ResultsTable::TitleColumn;
    QTest::newRow("numbers as numbers") << time << "9" << "10" << -1 << 1;
    QTest::newRow("size as number") << size << "100000" << "2000" << 1 << -1;
    QTest::newRow("equal numbers") << code << "200" << "200" << 0 << 0;
    QTest::newRow("ERROR after numbers") << code << "ERROR" << "500" << 1 << -1;
    QTest::newRow("text column compares digits as text") << title << "9" << "10" << 1 << -1;
    QTest::newRow("case-insensitive") << title << "apple" << "Banana" << -1 << 1;
    QTest::newRow("case only: a tie") << title << "Shop" << "SHOP" << 0 << 0;
    QTest::newRow("empty last") << title << "" << "zebra" << 1 << 1;
    QTest::newRow("absent last") << title << QString() << "zebra" << 1 << 1;
    QTest::newRow("spaces are empty") << title << "   " << "a" << 1 << 1;
    QTest::newRow("empty after ERROR") << code << "" << "ERROR" << 1 << 1;
    QTest::newRow("absent and empty tie") << code << QString() << "" << 0 << 0;
    QTest::newRow("number with spaces") << code << " 404" << "301" << 1 << -1;
    QTest::newRow("not finite is text") << time << "nan" << "5" << 1 << -1;
}

void tst_RowOrdering::compareCells()
{
    QFETCH(int, column);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, ascending);
    QFETCH(int, descending);
    QCOMPARE(sign(RowOrdering::compareCells(column, a, b, Qt::AscendingOrder)), ascending);
    QCOMPARE(sign(RowOrdering::compareCells(column, a, b, Qt::DescendingOrder)), descending);
    // Antisymmetric, as a sort needs.
    QCOMPARE(sign(RowOrdering::compareCells(column, b, a, Qt::AscendingOrder)), -ascending);
    QCOMPARE(sign(RowOrdering::compareCells(column, b, a, Qt::DescendingOrder)), -descending);
}

void tst_RowOrdering::sortedRows_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<std::vector<quint32>>("serials");
    QTest::addColumn<int>("order");
    QTest::addColumn<std::vector<int>>("expected");

    const QStringList codes = {"ERROR", "301", QString(), "200", "", "404", "200"};
    const std::vector<quint32> inOrder = {0, 1, 2, 3, 4, 5, 6};
    QTest::newRow("codes ascending") << int(ResultsTable::CodeColumn) << codes << inOrder
                                     << int(Qt::AscendingOrder)
                                     << std::vector<int>{3, 6, 1, 5, 0, 2, 4};
    QTest::newRow("codes descending") << int(ResultsTable::CodeColumn) << codes << inOrder
                                      << int(Qt::DescendingOrder)
                                      << std::vector<int>{0, 5, 1, 3, 6, 2, 4};
    // Rows 3 and 6 tie; the one loaded first goes first, whatever its place now.
    QTest::newRow("ties by load serial") << int(ResultsTable::CodeColumn) << codes
                                         << std::vector<quint32>{6, 5, 4, 3, 2, 1, 0}
                                         << int(Qt::AscendingOrder)
                                         << std::vector<int>{6, 3, 1, 5, 0, 4, 2};
}

void tst_RowOrdering::sortedRows()
{
    QFETCH(int, column);
    QFETCH(QStringList, texts);
    QFETCH(std::vector<quint32>, serials);
    QFETCH(int, order);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(RowOrdering::sortedRows(column, texts, serials, Qt::SortOrder(order)), expected);
}

void tst_RowOrdering::repeatedAddressRows_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<std::vector<int>>("expected");
    QTest::newRow("none") << QStringList{"a", "b"} << std::vector<int>{};
    QTest::newRow("first kept") << QStringList{"a", "b", "a", "a"} << std::vector<int>{2, 3};
    QTest::newRow("spaces trimmed") << QStringList{" a", "a\t"} << std::vector<int>{1};
    QTest::newRow("case counts") << QStringList{"http://x/A", "http://x/a"}
                                 << std::vector<int>{};
}

void tst_RowOrdering::repeatedAddressRows()
{
    QFETCH(QStringList, addresses);
    QFETCH(std::vector<int>, expected);
    QCOMPARE(RowOrdering::repeatedAddressRows(addresses), expected);
}

void tst_RowOrdering::keptRowsFirst()
{
    QCOMPARE(RowOrdering::keptRowsFirst(5, {1, 3}), (std::vector<int>{0, 2, 4, 1, 3}));
    QCOMPARE(RowOrdering::keptRowsFirst(3, {}), (std::vector<int>{0, 1, 2}));
    QCOMPARE(RowOrdering::loadOrderRows({2, 0, 1}), (std::vector<int>{1, 2, 0}));
}

QTEST_GUILESS_MAIN(tst_RowOrdering)
#include "tst_rowordering.moc"
