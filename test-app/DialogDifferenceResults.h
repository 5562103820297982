// Max, Min, Sum and Diff of each module after a difference run.
#pragma once

#include <QDialog>

#include <memory>

class QLabel;
class QTableWidget;

namespace Ui {
class DialogDifferenceResults;
}

namespace KyraxLibraryTest {

class DialogDifferenceResults : public QDialog {
    Q_OBJECT
public:
    explicit DialogDifferenceResults(QWidget* parent = nullptr);
    ~DialogDifferenceResults() override;

    QTableWidget* table() const;
    QLabel* summary() const;

private:
    std::unique_ptr<Ui::DialogDifferenceResults> ui;
};

} // namespace KyraxLibraryTest
