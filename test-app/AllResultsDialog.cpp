/*
 * Wraps the generated form and hands its results table and summary label to callers, which fill
 * them; the button box's rejected signal closes the dialog.
 */
#include "AllResultsDialog.h"

#include "ui_AllResultsDialog.h"

namespace KyraxLibraryTest {

AllResultsDialog::AllResultsDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::AllResultsDialog>())
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

AllResultsDialog::~AllResultsDialog() = default;

QTableWidget* AllResultsDialog::table() const
{
    return ui->tableResults;
}

QLabel* AllResultsDialog::summary() const
{
    return ui->labelSummary;
}

} // namespace KyraxLibraryTest
