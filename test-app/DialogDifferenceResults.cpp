/*
 * Builds the difference-results dialog from its form and returns its table and summary label for
 * the caller to fill; the button box's reject closes it.
 */
#include "DialogDifferenceResults.h"

#include "ui_DialogDifferenceResults.h"

namespace KyraxLibraryTest {

DialogDifferenceResults::DialogDifferenceResults(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DialogDifferenceResults>())
{
    ui->setupUi(this);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

DialogDifferenceResults::~DialogDifferenceResults() = default;

QTableWidget* DialogDifferenceResults::table() const
{
    return ui->tableResults;
}

QLabel* DialogDifferenceResults::summary() const
{
    return ui->labelSummary;
}

} // namespace KyraxLibraryTest
