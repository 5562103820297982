// The buffered readings of the selected module.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QTableWidget;

namespace Ui {
class CurrentModuleResultsDialog;
}

namespace KyraxLibraryTest {

// Shows no data by itself: the owner fills table() and summary() after constructing it.
class CurrentModuleResultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CurrentModuleResultsDialog(QWidget* parent = nullptr);
    ~CurrentModuleResultsDialog() override;

    QTableWidget* table() const;
    QLabel* summary() const;

private:
    // Owns the generated form, whose widgets setupUi makes children of the dialog.
    std::unique_ptr<Ui::CurrentModuleResultsDialog> ui;
};

} // namespace KyraxLibraryTest
