/*
 * Runs a reference-mark search on a linear encoder module. The find button starts the search in
 * the chosen mode with the counts or units preset. A 50 ms timer then calls checkSearch until the
 * encoder no longer reports a search in progress. finishSearch stops the timer, restores the
 * buttons, and either reads the position at the mark or shows the library's error text. setModule
 * accepts any module but keeps only a linear encoder, and it stops a running search on the old
 * module before switching; the destructor relies on this as well.
 */
#include "ReferenceMarkWidget.h"

#include "GuiSession.h"
#include "ui_ReferenceMarkWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

// Short enough that the result shows as soon as the mark is passed.
constexpr int PollMs = 50;

} // namespace

ReferenceMarkWidget::ReferenceMarkWidget(GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ReferenceMarkWidget>()), session(session)
{
    ui->setupUi(this);
    // The combo shows the library's own names, so the chosen text can be turned back into a mode
    // with eReferenceMarkMode_FromString.
    for (eReferenceMarkMode mode : {eReferenceMarkMode::Learn, eReferenceMarkMode::Recall})
        ui->comboMode->addItem(QString::fromStdString(eReferenceMarkMode_ToString(mode)));
    poll.setInterval(PollMs);
    connect(&poll, &QTimer::timeout, this, &ReferenceMarkWidget::checkSearch);
    // The widget starts disabled, showing the prompt to pick a linear encoder.
    setModule(nullptr);
}

ReferenceMarkWidget::~ReferenceMarkWidget()
{
    // Stops a search that is still being polled, so the encoder is not left searching once the
    // widget is gone.
    setModule(nullptr);
}

void ReferenceMarkWidget::showError(const std::exception& error)
{
    session.showError(this, QStringLiteral("Error!"), error);
}

void ReferenceMarkWidget::setModule(KyraxModule* module)
{
    if (encoder && poll.isActive()) {
        poll.stop();
        try {
            encoder->StopRefMark();
        } catch (const std::exception&) {
            // The module is being let go of: nothing is left to show.
        }
    }
    // Any other module kind gives null here, which disables the group.
    encoder = dynamic_cast<KyraxModuleLE*>(module);
    ui->groupRefMark->setEnabled(encoder != nullptr);
    ui->labelRefMarkModule->setText(encoder ? QString::fromStdString(encoder->ModuleID())
                                     : tr("Select a linear encoder module on the Network tab."));
    ui->labelRefMarkState->clear();
    ui->labelRefMarkReading->clear();
    ui->btnFindRefMark->setEnabled(true);
    ui->btnStopRefMark->setEnabled(false);
}

bool ReferenceMarkWidget::inUnits() const
{
    return ui->radioRefMarkUnits->isChecked();
}

void ReferenceMarkWidget::on_btnFindRefMark_clicked()
{
    if (!encoder)
        return;
    const eReferenceMarkMode mode = eReferenceMarkMode_FromString(ui->comboMode->currentText().toStdString());
    try {
        if (inUnits())
            encoder->FindRefMark_Units(mode, ui->spinRefMarkPresetUnits->value());
        else
            encoder->FindRefMark_Counts(mode, ui->spinRefMarkPresetCounts->value());
    } catch (const std::exception& error) {
        showError(error);
        return;
    }
    ui->labelRefMarkState->setText(tr("Searching..."));
    ui->labelRefMarkReading->clear();
    ui->btnStopRefMark->setEnabled(true);
    ui->btnFindRefMark->setEnabled(false);
    poll.start();
}

void ReferenceMarkWidget::checkSearch()
{
    // A null encoder also ends the polling, through the early return in finishSearch.
    if (encoder && encoder->RefmarkInProgress())
        return;
    finishSearch();
}

void ReferenceMarkWidget::finishSearch()
{
    poll.stop();
    ui->btnStopRefMark->setEnabled(false);
    ui->btnFindRefMark->setEnabled(true);
    if (!encoder)
        return;
    if (encoder->RefmarkFound()) {
        ui->labelRefMarkState->setText(tr("Found"));
        // A found mark shows its reading at once, using the same counts or units choice as the
        // read button.
        on_btnReadAtRefMark_clicked();
        return;
    }
    const std::string error = encoder->RefmarkError();
    ui->labelRefMarkState->setText(tr("Not found"));
    // A search that ended with no mark and no error text only shows Not found.
    if (!error.empty())
        session.prompts.critical(this, QStringLiteral("Error!"), QString::fromStdString(error));
}

void ReferenceMarkWidget::on_btnStopRefMark_clicked()
{
    if (!encoder)
        return;
    try {
        BusyCursor busy;
        encoder->StopRefMark();
    } catch (const std::exception& error) {
        showError(error);
    }
    // finishSearch runs even when stopping threw, so the timer and buttons always return to idle.
    finishSearch();
}

void ReferenceMarkWidget::on_btnReadAtRefMark_clicked()
{
    if (!encoder)
        return;
    try {
        if (inUnits())
            ui->labelRefMarkReading->setText(QString::number(encoder->ReadInUnitsAtRefmark()) + QLatin1Char(' ')
                                      + QString::fromStdString(encoder->UnitsOfMeasure()));
        else
            ui->labelRefMarkReading->setText(QString::number(encoder->ReadInCountsAtRefmark(), 'f', 0));
    } catch (const std::exception& error) {
        ui->labelRefMarkReading->clear();
        showError(error);
    }
}

} // namespace KyraxLibraryTest
