#pragma once
#include <QWidget>
#include <memory>

class DataGrid;
class TFormActions;
class QPushButton;
class QToolButton;
namespace dbkit {
class DataSet;
}
namespace report {
class Report;
}

// Deletes a position in one transaction: its employees are left without a
// position (the database does the same for operators).
void DeletePosition(int posId);

// The job positions: a browser (an MDI child that lives until closed) or,
// with its choose panel shown, a picker run modally inside a dialog of its
// own. A picker is always a separate instance, so an open browser is never
// taken over by it.
class TfmPos : public QWidget {
    Q_OBJECT
public:
    explicit TfmPos(bool picker, QWidget* parent = nullptr);
    ~TfmPos() override;

    dbkit::DataSet* quPos;
    DataGrid* RzDBGrid2;
    QWidget* paChiose;
    QPushButton* bbChoose;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbRefresh;
    QToolButton* bbPrint;
    QToolButton* bbClose;

    // The window's actions bound to the operator's rights for "fmPos".
    TFormActions* formActions;
    std::unique_ptr<report::Report> frxReport1;

    // Picker state.
    bool Chosen = false;
    int ChosenPosId = 0;
    QString ChosenPosName;

    void SetVisButtons();
    int currentPosId() const;

    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbRefreshClick();
    void bbPrintClick();
    void bbChooseClick();
    void bbCloseClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool picker_;
};

extern TfmPos* fmPos;

void ShowPosForm();
// Runs the positions picker modally; true and the chosen position when the
// operator chose one.
bool ChoosePosition(int& posId, QString& posName);
