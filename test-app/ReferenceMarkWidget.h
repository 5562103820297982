// Reference-mark search of a linear encoder: learns the mark or recalls it
// with a preset, and shows the reading taken at the mark. The search runs in
// the library; this widget polls it so the window keeps repainting.
#pragma once

#include <KyraxLibrary/KyraxLibrary.h>

#include <QTimer>
#include <QWidget>

#include <memory>

namespace Ui {
class ReferenceMarkWidget;
}

namespace KyraxLibraryTest {

class GuiSession;

class ReferenceMarkWidget : public QWidget {
    Q_OBJECT
public:
    explicit ReferenceMarkWidget(GuiSession& session, QWidget* parent = nullptr);
    ~ReferenceMarkWidget() override;

    // Any module may be given; only a linear encoder enables the search.
    // A search still running on the previous module is stopped first.
    void setModule(KyraxLibrary::KyraxModule* module);
    bool Searching() const { return poll.isActive(); }

private slots:
    void on_btnFindRefMark_clicked();
    void on_btnStopRefMark_clicked();
    void on_btnReadAtRefMark_clicked();

private:
    void checkSearch();
    void finishSearch();
    bool inUnits() const;
    void showError(const std::exception& error);

    std::unique_ptr<Ui::ReferenceMarkWidget> ui;
    GuiSession& session;
    KyraxLibrary::KyraxModuleLE* encoder = nullptr;
    QTimer poll;
};

} // namespace KyraxLibraryTest
