/*
 * Reads every channel of one wireless tool and lists them in a table, once when the dialog opens
 * and again on each click of Read. Each read first shows the tool's connection and battery state,
 * then fetches all channel readings and pairs each with the channel data the device keeps for that
 * channel. A library failure stops the read and shows its message in a box.
 */
#include "DialogReadWHT.h"

#include "GuiSession.h"
#include "ui_DialogReadWHT.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

// Column order matches the order of each row's cells; ColumnCount bounds the fill loop, so a new
// column needs an entry here and a cell below.
enum Column { ChannelColumn, TextColumn, ValueColumn, CountsColumn, ErrorColumn, ExtraColumn, ColumnCount };

// The module stores texts padded with blanks or zero bytes.
QString shownText(const std::string& stored)
{
    QString text = QString::fromStdString(stored);
    // Zero bytes are removed first, since trimmed() drops only whitespace.
    text.remove(QChar(0));
    return text.trimmed();
}

} // namespace

DialogReadWHT::DialogReadWHT(WCM_Device* device, GuiSession& session, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DialogReadWHT>()), device(device), session(session)
{
    ui->setupUi(this);
    ui->labelDevice->setText(QStringLiteral("%1 %2 (%3)")
                                 .arg(QString::fromStdString(eWCM_DeviceType_ToString(device->DeviceType())),
                                      QString::fromStdString(device->DeviceName()),
                                      QString::fromStdString(device->KyraxIdentity())));
    // Fills the table as the dialog opens; a failure shows an error box instead of escaping the
    // constructor.
    on_btnRead_clicked();
}

DialogReadWHT::~DialogReadWHT() = default;

void DialogReadWHT::on_btnRead_clicked()
{
    QTableWidget* table = ui->tableChannels;
    try {
        BusyCursor busy;
        ui->labelConnection->setText(QString::fromStdString(eWCM_DeviceStatus_ToString(device->ConnectionStatus())));
        ui->labelBattery->setText(QString::number(device->BatteryStatus()) + QStringLiteral(" %"));
        const KyraxChannelReadings readings = device->ReadAllChannels();
        table->setRowCount(readings.ReadingCount());
        for (int i = 0; i < readings.ReadingCount(); ++i) {
            const KyraxChannelReading reading = readings[i];
            // Readings number channels from 1 while GetChannelData takes a zero-based index, so
            // reading channel 3 asks for index 2.
            const KyraxChannelData data = device->GetChannelData(reading.Channel - 1);
            const QStringList cells = {QString::number(reading.Channel),
                                       shownText(data.Text),
                                       QString::number(reading.Value, 'f', 5),
                                       QString::number(reading.Counts),
                                       QString::number(reading.Error),
                                       QStringLiteral("%1 %2 %3 / %4 %5")
                                           .arg(reading.Byte7)
                                           .arg(reading.Byte6)
                                           .arg(reading.Byte5)
                                           .arg(reading.RecordByte)
                                           .arg(reading.RecordWord)};
            for (int column = 0; column < ColumnCount; ++column)
                table->setItem(i, column, new QTableWidgetItem(cells[column]));
        }
        table->resizeColumnsToContents();
    } catch (const std::exception& error) {
        session.showError(this, windowTitle(), error);
    }
}

} // namespace KyraxLibraryTest
