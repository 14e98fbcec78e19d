#pragma once
#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QDialog>
#include <QList>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TCheckTree;
class TComboValues;

// The editor of one security section: its name, sector, host and number,
// and the alarm loops it groups.
class TfmEdSection : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdSection(QWidget* parent = nullptr);
    ~TfmEdSection() override;

    QLineEdit* edName;
    TComboValues* cbTSect;
    QLineEdit* edNotes;
    TComboValues* cbHost; // text: the host, value: the building of its lines
    QLineEdit* edNum;
    QListWidget* lbEnter; // "Шлейфы в составе раздела"
    QPushButton* bbEnterTo;
    QPushButton* bbEnterFrom;
    TCheckTree* tvReaders; // "Шлейфы:"
    QRadioButton* rbAll;
    QRadioButton* rbTime; // "Только свободные"
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool EditMode = false;
    int SectionId = 0;
    bool Saved = false;
    // The dev_id of each item of lbEnter, in its order.
    QList<int> lbEnterID;
    // The loops taken out of the section since the editor opened.
    QList<int> lbToDelete;
    dbkit::RowSnapshot LoadedRow;
    dbkit::DetailSnapshot LoadedLoops;

    void NewSection();
    void LoadSection();
    void FillLoopTree();
    void SetNextNumber();

    void bbEnterToClick();
    void bbEnterFromClick();
    void bbOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void removeFromSection(const QList<int>& rows);
    bool loading_ = false;
};

// The editor of one sector.
class TfmEdTSection : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdTSection(QWidget* parent = nullptr);
    ~TfmEdTSection() override;

    QLineEdit* edName;
    QLineEdit* edNotes;
    TComboValues* cbBuild;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool EditMode = false;
    int TSectionId = 0;
    bool Saved = false;
    dbkit::RowSnapshot LoadedRow;

    void LoadTSection();
    void bbOKClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfmEdSection* fmEdSection;
extern TfmEdTSection* fmEdTSection;

bool ShowNewSectionForm(int& sectionId);
bool ShowEdSectionForm(int sectionId);
bool ShowNewTSectionForm(int& tsectionId);
bool ShowEdTSectionForm(int tsectionId);
