/*
 * Builds the dialog from its form and hands out its results table and summary label, which the
 * caller fills; the dialog keeps no readings of its own.
 */
#include "CurrentModuleResultsDialog.h"

#include "ui_CurrentModuleResultsDialog.h"

namespace KyraxLibraryTest {

CurrentModuleResultsDialog::CurrentModuleResultsDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::CurrentModuleResultsDialog>())
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CurrentModuleResultsDialog::~CurrentModuleResultsDialog() = default;

QTableWidget* CurrentModuleResultsDialog::table() const
{
    return ui->tableResults;
}

QLabel* CurrentModuleResultsDialog::summary() const
{
    return ui->labelSummary;
}

} // namespace KyraxLibraryTest
