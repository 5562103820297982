// Filling the results tables of the mode tabs and their dialogs.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QStringList>
#include <QTableWidget>

namespace KyraxLibraryTest {

void setTableHeader(QTableWidget* table, const QStringList& titles);
void setTableRow(QTableWidget* table, int row, const QStringList& cells);
// Rows of index, error, counts and units.
void showReadings(QTableWidget* table, const std::vector<KyraxLibrary::ModuleReading>& readings);

} // namespace KyraxLibraryTest
