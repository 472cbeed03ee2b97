// The in-memory row store behind ClientDataSet1, against a plain model: rows of every width
// written one after the other must read back exactly, walked from the first row forward.
#include "DataPacket.h"
#include "TestMain.h"

#include <QRandomGenerator>
#include <QTest>

#include <optional>

namespace {

using Value = std::optional<QByteArray>; // no value is SQL null
using Rows = QList<QList<Value>>;

constexpr auto firstBlock = qsizetype(TRowStore::FirstBlockSize);
constexpr auto largestBlock = qsizetype(TRowStore::LargestBlockSize);

QByteArray bytes(qsizetype size, char fill)
{
    QByteArray value(size, fill);
    // A recognisable end shows a value cut short or shifted.
    if (size > 1)
        value[size - 1] = char(fill + 1);
    return value;
}

// Writes the rows into a store, after dropping what it held.
void fill(TRowStore &store, const Rows &rows, int columns)
{
    store.reset(columns);
    for (const QList<Value> &row : rows) {
        store.beginRow();
        for (const Value &value : row)
            store.append(value ? QByteArrayView(*value) : QByteArrayView(), !value);
    }
}

// Reads every row back the way the result set walks them, and says where it first differs.
QString firstDifference(const TRowStore &held, const Rows &rows)
{
    if (held.rowCount() != rows.size())
        return QStringLiteral("%1 rows held, %2 written").arg(held.rowCount()).arg(rows.size());
    TRowStore::Position position = held.first();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (row > 0)
            position = held.next(position);
        for (int column = 0; column < held.columnCount(); ++column) {
            const TRowStore::Value value = held.value(position, column);
            const Value &expected = rows[row][column];
            if (value.isNull != !expected || (expected && value.utf8 != QByteArrayView(*expected)))
                return QStringLiteral("row %1, column %2: %3 bytes%4, expected %5")
                    .arg(row)
                    .arg(column)
                    .arg(value.utf8.size())
                    .arg(value.isNull ? QStringLiteral(" (null)") : QString())
                    .arg(expected ? QString::number(expected->size()) : QStringLiteral("null"));
        }
    }
    return {};
}

} // namespace

class TestRowStore : public QObject
{
    Q_OBJECT

private slots:
    void readsBackWhatWasWritten_data();
    void readsBackWhatWasWritten();
    void randomRowsReadBack();
};

void TestRowStore::readsBackWhatWasWritten_data()
{
    QTest::addColumn<Rows>("rows");

    const Value wider = bytes(firstBlock + 1, 'n');
    QTest::newRow("one row wider than the first block") << Rows {{QByteArray("1101"), wider}};
    QTest::newRow("wide first row, then narrow ones")
        << Rows {{QByteArray("A"), wider}, {QByteArray("B"), QByteArray("b")}, {Value(), Value()}};
    // Among these widths is the one at which a row's end, its values' lengths included, meets
    // the end of the block it is written into: the first block, and one of the largest size,
    // which follows a row of half that size.
    for (qsizetype width = firstBlock - 16; width <= firstBlock + 1; ++width)
        QTest::addRow("a value of %lld bytes in the first block", qlonglong(width))
            << Rows {{QByteArray("A"), bytes(width, 'e')}, {QByteArray("B"), QByteArray("b")}};
    const QList<Value> half {QByteArray("H"), bytes(largestBlock / 2, 'h')};
    for (qsizetype width = largestBlock - 16; width <= largestBlock + 1; ++width)
        QTest::addRow("a value of %lld bytes in a block of the largest size", qlonglong(width))
            << Rows {
                   half, {QByteArray("A"), bytes(width, 'e')}, {QByteArray("B"), QByteArray("b")}};
    QTest::newRow("a row that moves twice")
        << Rows {{bytes(200, 'a'), bytes(400, 'b')}, {bytes(1000, 'c'), bytes(5000, 'd')}};
    QTest::newRow("rows wider than the largest block")
        << Rows {{bytes(3 * largestBlock, 'x'), QByteArray()},
                 {QByteArray("short"), bytes(largestBlock + 1, 'y')}};
    QTest::newRow("narrow rows filling several blocks")
        << Rows(5000, QList<Value> {QByteArray("1101"), QByteArray("現金")});
    QTest::newRow("nulls and empty values")
        << Rows {{Value(), QByteArray()}, {QByteArray(), Value()}, {Value(), Value()}};
}

void TestRowStore::readsBackWhatWasWritten()
{
    QFETCH(Rows, rows);
    TRowStore store;
    fill(store, rows, 2);
    const QString difference = firstDifference(store, rows);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Random rows of one to four columns, values from empty to several times the largest block,
// nulls among them, each set written into the store that held the one before; the seeds are
// fixed, so a failure can be replayed.
void TestRowStore::randomRowsReadBack()
{
    TRowStore store;
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator random(seed);
        const int columns = random.bounded(1, 5);
        Rows rows(random.bounded(1, 40));
        for (QList<Value> &row : rows) {
            for (int column = 0; column < columns; ++column) {
                const int kind = random.bounded(10);
                if (kind == 0) {
                    row.append(Value());
                    continue;
                }
                const qsizetype size = kind == 1 ? 0
                    : kind <= 5                  ? random.bounded(1, 60)
                    : kind <= 8                  ? random.bounded(60, 2000)
                                                 : random.bounded(largestBlock, 3 * largestBlock);
                row.append(bytes(size, char('a' + random.bounded(26))));
            }
        }
        fill(store, rows, columns);
        const QString difference = firstDifference(store, rows);
        QVERIFY2(difference.isEmpty(),
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(difference)));
    }
}

TARNWICK_TEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
