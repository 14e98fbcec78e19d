#pragma once

#include "activation.h"
#include "actionbuttons.h"

#include <QWidget>

class DataGrid;
class QListWidget;
class QPushButton;

namespace dbkit {
class DataSet;
}

// The privilege profiles (all but the administrator's) with the operators
// that use the current one. An MDI child that lives until closed.
class TfmOperProf : public QWidget, public TListButtonMembers {
    Q_OBJECT
public:
    explicit TfmOperProf(QWidget* parent = nullptr);
    ~TfmOperProf() override;

    dbkit::DataSet* quBuild = nullptr;
    DataGrid* RzDBGrid1 = nullptr;
    QListWidget* lbFirm = nullptr; // "Операторы" of the current profile

    // The current row's profile, 0 when the list is empty.
    int CurrentProfId() const;
    void OpenList();

    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void bbRefreshClick();
    void BtnSetTabsClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FillOperators();
    // Whether the current operator's rights cover profile id as the
    // database holds it; refused with its message else.
    bool MayChangeProfile(int id);

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmOperProf* fmOperProf;

// Creates the list on first use, (re)opens it and shows it as an MDI child,
// restored when minimized.
void ShowOperProfForm();

// The texts of the scope letters in the profile list.
QString LevelDepText(const QString& letter);
QString LevelReaderText(const QString& letter);
