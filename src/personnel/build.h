#pragma once
#include "activation.h"
#include <QString>
#include <QWidget>

class DataGrid;
class TFormActions;
class QListWidget;
class QToolButton;
namespace dbkit {
class DataSet;
}

// The buildings an operator sees: all of them when either of his scopes is
// 'A', else those named by his people or hardware scope rows; never the
// placeholder building 0.
QString BuildingsSql(const QString& levelDep, const QString& levelReader, int profId);
// The firms of a building within the operator's people scope.
QString BuildingFirmsSql(int buildId);

// Deletes a building in one transaction: its lines, firms and zones stay
// without a building (the database does the same for its controllers,
// sections and sectors), and the scope rows that named it go.
void DeleteBuilding(int buildId);

// The buildings ("Объекты") with the firms of the current one. An MDI child
// that lives until closed.
class TfmBuild : public QWidget {
    Q_OBJECT
public:
    explicit TfmBuild(QWidget* parent = nullptr);
    ~TfmBuild() override;

    dbkit::DataSet* quBuild;
    DataGrid* RzDBGrid2;
    QListWidget* lbFirm;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* bbRefresh;
    QToolButton* bbClose;

    // The window's actions bound to the operator's rights for "fmBuild".
    TFormActions* formActions;

    void LoadBuildings();
    void LoadFirmList();
    void SetVisButtons();
    int currentBuildId() const;

    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbRefreshClick();
    void bbCloseClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmBuild* fmBuild;

void ShowBuildForm();
