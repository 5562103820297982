// The buffered readings of every module of the network.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QTableWidget;

namespace Ui {
class AllResultsDialog;
}

namespace KyraxLibraryTest {

class AllResultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit AllResultsDialog(QWidget* parent = nullptr);
    ~AllResultsDialog() override;

    QTableWidget* table() const;
    QLabel* summary() const;

private:
    std::unique_ptr<Ui::AllResultsDialog> ui;
};

} // namespace KyraxLibraryTest
