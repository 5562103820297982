/*
 * Helpers that write plain text cells into Qt tables; showReadings builds a four-column table with
 * one row per reading.
 */
#include "ResultsTables.h"

namespace KyraxLibraryTest {

void setTableHeader(QTableWidget* table, const QStringList& titles)
{
    table->setColumnCount(titles.size());
    table->setHorizontalHeaderLabels(titles);
}

void setTableRow(QTableWidget* table, int row, const QStringList& cells)
{
    // The table grows only when the row lies past the end and never shrinks; writing row 5 of a
    // 3-row table makes it 6 rows.
    if (table->rowCount() <= row)
        table->setRowCount(row + 1);
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

void showReadings(QTableWidget* table, const std::vector<KyraxLibrary::ModuleReading>& readings)
{
    setTableHeader(table, {QStringLiteral("Reading"), QStringLiteral("Error"), QStringLiteral("Counts"),
                           QStringLiteral("Units")});
    // Setting the row count first also drops any rows left over from a longer earlier list.
    table->setRowCount(static_cast<int>(readings.size()));
    for (std::size_t i = 0; i < readings.size(); ++i)
        setTableRow(table, static_cast<int>(i),
                    {QString::number(i), QString::number(static_cast<int>(readings[i].error)),
                     QString::number(readings[i].counts), QString::number(readings[i].units, 'f', 5)});
}

} // namespace KyraxLibraryTest
