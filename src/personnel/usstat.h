#pragma once
#include <QWidget>
#include <memory>

class DataGrid;
class TFormActions;
class QPushButton;
class QToolButton;
namespace dbkit {
class DataSet;
class Transaction;
}
namespace report {
class Report;
}

// How many people carry the status.
int UserSignCount(int signId);
// Deletes a status in one transaction; the people who carried it are left
// without a status.
void DeleteUserSign(int signId);

// The user statuses: an ordinary modeless window with a toolbar button on the
// main window.
class TfmUsStat : public QWidget {
    Q_OBJECT
public:
    explicit TfmUsStat(QWidget* parent = nullptr);
    ~TfmUsStat() override;

    // The window browses in a read transaction of its own.
    std::unique_ptr<dbkit::Transaction> trRead;
    dbkit::DataSet* quPos;
    DataGrid* RzDBGrid2;
    QWidget* paChiose;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbRefresh;
    QToolButton* bbPrint;
    QToolButton* bbClose;

    // The window's actions bound to the operator's rights for "fmUsStat".
    TFormActions* formActions;
    std::unique_ptr<report::Report> frxReport1;

    void SetVisButtons();
    int currentSignId() const;

    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbRefreshClick();
    void bbPrintClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;
};

extern TfmUsStat* fmUsStat;

void ShowUsStatForm();
