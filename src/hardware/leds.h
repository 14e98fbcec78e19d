#pragma once
#include <QWidget>

class DataGrid;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
}

// The list of indication profiles (an MDI child of the main window).
class TfmLeds : public QWidget {
    Q_OBJECT
public:
    explicit TfmLeds(QWidget* parent = nullptr);
    ~TfmLeds() override;

    dbkit::DataSet* quPos;
    DataGrid* RzDBGrid2;

    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbRefresh;
    QToolButton* RzToolButton1; // close

    TFormActions* formActions;

    // The profile the list stands on (0: none).
    int CurrentLedId() const;

    void OpenList();
    void SetVisButtons();

    void bbAddClick();
    void bbEditClick();
    void bbDelTokenClick();
    void bbRefreshClick();
    void bbCloseClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void currentChanged();
    // Reopens the list standing on ledId (the first row when it is gone).
    void reopenAt(int ledId);
};

extern TfmLeds* fmLeds;

void ShowLedsForm();
