#pragma once

// The indication profile editor (opened by the profile list and, read-only,
// by the controller editor's ">>" button).

#include "RowSnapshot.h"
#include "ledconfig.h"

#include <QDialog>
#include <QList>
#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTextBrowser;

// Everything a profile holds: its header, its four special patterns
// (custom_num 0..3) and its eighteen outputs (led_num 0..17).
struct TLedProfile {
    QString name;
    QString notes;
    TLedCustom customs[kLedCustomCount];
    TLedParam params[kLedOutputCount];

    bool operator==(const TLedProfile&) const = default;
};

// What a new profile starts with: each output on its default algorithm, all
// loops, no time, every state "Выключить"; pattern 1 two-level, the others
// synchronised, all numbers 5.
TLedProfile DefaultLedProfile();

// The stored profile laid over the defaults: a row that is missing, or a
// stored value that no pick list offers, leaves the default in its place.
// `header` receives the snapshot of the header row that a save of the
// profile verifies.
TLedProfile LoadLedProfile(int ledId, dbkit::RowSnapshot* header = nullptr);

// The controllers of kind 2 or higher that use the profile, in id order: the
// ones a save of the profile has to be written to.
QList<int> LedProfileWriteTargets(int ledId);

// Writes the whole profile in one transaction of the data module's write
// transaction: the header (ledId 0: a new profile with the next free id), the
// four special patterns and the eighteen outputs, each row with its string
// built from its own values, and pr_writeleds for every controller of kind 2
// or higher that uses the profile. Commits; returns the profile's id. Any
// error throws with nothing committed: dbkit::RowChangedError when `loaded`
// (the header as the editor read it) shows that the profile was saved or
// removed elsewhere meanwhile.
int SaveLedProfile(int ledId, const TLedProfile& profile, const dbkit::RowSnapshot& loaded = {});

// Deletes the profile; the controllers that use it are left without one
// (led_id 0) and are not rewritten; its outputs and patterns go with the
// header. Commits.
void DeleteLedProfile(int ledId);

// The help text of the editor (rich text).
QString LedsHelpText();

// The controls of one output; N in the component names is led_num + 1.
struct TLedOutputControls {
    QComboBox* cbAlg = nullptr;
    QSpinBox* edTime = nullptr;
    QCheckBox* chbAll = nullptr;
    QCheckBox* chbDev[8] = {};
    QLabel* la[4] = {};
    QComboBox* cbP[4] = {};
};

// The controls of one special pattern; K in the names is custom_num + 1.
struct TLedCustomControls {
    QComboBox* cbCustFlags = nullptr;
    QSpinBox* edTSync = nullptr;
    QSpinBox* edTOn = nullptr;
    QSpinBox* edTOff = nullptr;
    QSpinBox* edTKolvo = nullptr;
};

class TfmEdLeds : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdLeds(QWidget* parent = nullptr);
    ~TfmEdLeds() override;

    QLineEdit* edName;
    QLineEdit* edNote;
    QPushButton* RzBitBtn3; // "HELP ME!"
    QTabWidget* RzPageControl1;
    QPushButton* bbSave;
    QPushButton* bbCancel;
    QFrame* paHint;
    QTextBrowser* RzRichEdit1;
    QPushButton* RzBitBtn4; // "Закрыть" of the help panel

    TLedOutputControls Outputs[kLedOutputCount]; // by led_num
    TLedCustomControls Customs[kLedCustomCount]; // by custom_num

    bool Saved = false;
    bool EditMode = false;
    // The view opened from the controller editor: nothing can be changed or
    // saved.
    bool ReadOnly = false;
    int LedId = 0;
    dbkit::RowSnapshot LoadedRow;

    // Fills the form from the database.
    void LoadLeds();
    // Shows the state rows of output N (1..18) that its algorithm has, with
    // their names.
    void UpdateStateRows(int n);

    // The profile as the controls show it, and the other way round.
    TLedProfile Profile() const;
    void SetProfile(const TLedProfile& profile);

    // Disables everything that would change the profile and hides the
    // buttons that save or cancel.
    void MakeReadOnly();

    void bbSaveClick();
    void bbCloseClick();
    void RzBitBtn3Click();
    void RzBitBtn4Click();

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* outputPanel(int ledNum);
    QWidget* customPanel(int customNum);
    void placeHint();
};

extern TfmEdLeds* fmEdLeds;

// A new profile; on a save ledId receives its id. True when it was saved.
bool ShowNewLedsForm(int& ledId);
// The profile ledId; true when it was saved.
bool ShowEdLedsForm(int ledId);
// Shows the profile ledId without letting it be changed.
void ShowViewLedsForm(int ledId);
