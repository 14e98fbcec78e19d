#pragma once

// The controller editor and its kind chooser (opened by the controller list).

#include "ctrlsave.h"
#include "editorpicture.h"

#include <QDialog>
#include <QString>
#include <QVector>

#include <array>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;
class TComboValues;
class TMyDBImage;
namespace dbkit {
class DataSet;
}

// A new controller of this kind on this line; returns its id, 0 when none was
// saved.
int ShowNewCtrlForm(int kind, int clientId);
// An existing controller; the caller re-reads its list afterwards.
void ShowEdCtrlForm(int kind, int ctrlId);

// ---------------------------------------------------------------------------
// Plain pieces of the editor, testable without its window.

// A stored controller as the editor shows it: the values of its pages and
// what the save compares with. The values hold what the controls will show
// (the kind-2 controller's fixed door mode, the lock boxes' defaults where
// nothing was stored, a protocol of -1 where the stored one has no item).
struct TCtrlLoad {
    TCtrlEditValues values;
    TCtrlLoaded loaded;
    // The channel rows found (a kind-2 controller has one).
    std::array<bool, 2> channelFound{false, false};
    // Loops 1..8 with a devices row.
    std::array<bool, kLoopCount> loopFound{};
    // kind 0: whether its sched_flags row exists.
    bool slotsFound = false;
};
// Reads controller ctrlId with its channels, loops, slots and slot
// combinations. Throws HwConfigError when there is no such controller or its
// kind is unknown.
TCtrlLoad LoadCtrlValues(int ctrlId);

// The number suggested for a controller of this kind on line clientId: the
// first of 1..63 that the save would accept (no other controller of the line
// has it as its address for kinds 0-1; no other controller anywhere has it
// as its serial number for kinds 2-4); 0 when every one is taken. The
// controller being edited (ctrlId) does not count.
int SuggestCtrlNumber(TCtrlKind kind, int clientId, int ctrlId);

// The zone of a loop from its two boxes: a loop ticked for both belongs to
// zone 1.
int LoopZone(bool inZone1, bool inZone2);

// ---------------------------------------------------------------------------
// "Редактирование контроллера".
class TfmEditCtrl : public QDialog {
    Q_OBJECT
public:
    explicit TfmEditCtrl(QWidget* parent = nullptr);
    ~TfmEditCtrl() override;

    QTabWidget* PageControl1;

    // "Контроллер"
    QWidget* tshTokens;
    QLineEdit* edCtrl;
    QLineEdit* edCtrlCodeNum;
    QCheckBox* chbSetAddr;
    QLabel* RzLabel16;
    QLineEdit* edNotes;
    TComboValues* cbClient;
    TComboValues* edCtrlMode;
    TComboValues* cbPriority;
    TMyDBImage* MyDBImage1;
    QToolButton* bbPhoto; // "Загрузить фото..."
    QMenu* PopupMenu1;
    QCheckBox* chbApb;
    QCheckBox* chbOhr;
    QCheckBox* chbVzl;
    QCheckBox* chbDoor1;
    QGroupBox* paLeds;
    TComboValues* cbLeds;
    QPushButton* RzBitBtn10; // ">>"

    // "Считыватели"
    QWidget* tshEvents;
    std::array<QLineEdit*, 2> edReader{};
    std::array<TComboValues*, 2> edRFirm{};
    std::array<TComboValues*, 2> cbProt{};
    QCheckBox* chb1exists;
    QCheckBox* chb2exists;

    // "Временные зоны"
    QWidget* tshSched;
    std::array<TComboValues*, kSchedSlotCount> cbSdhed{};
    QTableWidget* gridAccess;
    QToolButton* RzToolButton2;
    QToolButton* bbDel;

    // "Шлейфы", loop k at index k-1
    QWidget* tshDev;
    std::array<QLineEdit*, kLoopCount> laDevName{};
    std::array<TComboValues*, kLoopCount> cbDevType{};
    std::array<QSpinBox*, kLoopCount> laTp{};
    std::array<QSpinBox*, kLoopCount> laTZ{};
    std::array<QSpinBox*, kLoopCount> laZP{};
    std::array<QCheckBox*, kLoopCount> chbVosst{};
    std::array<QCheckBox*, kLoopCount> chbBypass{};
    std::array<QCheckBox*, kLoopCount> chbReady{};
    std::array<QCheckBox*, kLoopCount> chbNZ{};
    std::array<QCheckBox*, kLoopCount> chbSilence{};
    std::array<QCheckBox*, kLoopCount> chbPar{};
    std::array<QCheckBox*, kLoopCount> chbPosl{};

    // "Двери", door and lock k at index k-1
    QWidget* tshDoors;
    std::array<QGroupBox*, 2> paDoor{};
    std::array<QLabel*, 2> laDoor{};
    std::array<QSpinBox*, 2> edROpen{};
    std::array<QSpinBox*, 2> edRClose{};
    std::array<QSpinBox*, 2> edGerk{};
    std::array<QSpinBox*, 2> edProh{};
    std::array<QLabel*, 2> laGerk{};
    std::array<QLabel*, 2> laProh{};
    std::array<QGroupBox*, 2> paLock{};
    std::array<QLabel*, 2> laLock{};
    std::array<TComboValues*, 2> edRType{};
    std::array<TComboValues*, 2> cbLockType{};
    std::array<QCheckBox*, 2> chbLockLed{};
    std::array<QCheckBox*, 2> chbLockDg{};
    std::array<QCheckBox*, 2> chbLockButton{};

    // "Охр. зоны": chbZone1[k-1] is chb<k>Dev5, chbZone2[k-1] chb<k>Dev2
    QWidget* tshZones;
    QGroupBox* paZone1;
    QGroupBox* paZone2;
    QCheckBox* chbAllZone1;
    QCheckBox* chbAllZone2;
    std::array<QCheckBox*, kLoopCount> chbZone1{};
    std::array<QCheckBox*, kLoopCount> chbZone2{};

    // Outside the pages
    QCheckBox* chbCtrlRemont;
    QCheckBox* chbInvis;
    QPushButton* bbOK;
    QPushButton* bbCancel;

    // The picture row shown by MyDBImage1; a new picture waits in its cache
    // until the save.
    std::unique_ptr<dbkit::DataSet> quPH;

    // Form state.
    bool EditMode = false; // an existing controller
    TCtrlKind Kind = ckUniversal;
    int CtrlId = 0;        // 0 until a new controller is saved
    int PhotoId = 0;
    TPictureChange PhotoState = TPictureChange::Unchanged;
    TCtrlLoaded Loaded;    // what the save compares with
    QVector<TSchedMaskEdit> Masks; // the slot combinations, deleted ones kept marked
    int AddrCommandId = 0;
    int SetAddrResult = -1; // the address dialog's last result, -1 none
    bool Saved = false;     // a save succeeded at least once

    void SetupByKind(TCtrlKind kind);
    // The opening of a new controller (everything but showing the form).
    void NewCtrl(TCtrlKind kind, int clientId);
    void LoadCtrl(int ctrlId);
    // Writes the suggested number into the number field, or says that the
    // line has no free number left.
    void SuggestAddress(int clientId);
    void FillSchedCombo(TComboValues* combo);

    // Handlers.
    void edCtrlModeChange();
    void chbApbClick();
    void chbDoor1Click();
    void chb1existsClick();
    void chb2existsClick();
    void chbCtrlRemontClick();
    void cbDevTypeExit(int loop); // loop 1..8
    void chbAllZone1Click();
    void chbAllZone2Click();
    void RzBitBtn10Click(); // ">>": the chosen indication profile, read-only
    void cbClientExit();
    void RzToolButton2Click();
    void bbDelClick();
    void gridAccessCellClick(int row, int column);
    void bbOKClick();
    void bbCancelClick();

    // The picture menu (paste, webcam, remove); its file items ask for a
    // file, then call the two functions below.
    void N2Click();
    void N3Click();
    void N4Click();
    void LoadPictureFile(const QString& fileName);
    void SavePictureFile(const QString& fileName);

    // What the pages hold, as the save takes it.
    TCtrlEditValues CollectValues();
    // The checks of the save button, in their order; false after a refusal
    // was shown with its page brought forward and its control focused.
    bool CheckBeforeSave();

private:
    void buildControllerPage();
    void buildReadersPage();
    void buildSchedPage();
    void buildLoopsPage();
    void buildDoorsPage();
    void buildZonesPage();
    void showValues(const TCtrlLoad& load);
    void showMasks();
    // Shows the refusal, brings the page forward and focuses the control;
    // false.
    bool refuse(QWidget* page, QWidget* control, const QString& text);
    // After a save that leaves the form open: what is now stored becomes
    // the loaded state, so a further save updates it and compares with it.
    void becomeExisting(int ctrlId);
    void fillModeList(int modeId);
    bool modeIsOneDoor() const;

    // What the picture menu does with quPH, MyDBImage1 and PhotoState.
    TEditorPicture picture_{PhotoState};
};

extern TfmEditCtrl* fmEditCtrl;
