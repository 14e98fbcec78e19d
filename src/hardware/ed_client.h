#pragma once
#include "RowSnapshot.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QComboBox;
class TComboValues;

// A communication line as its editor writes it.
struct TClientData {
    int clientId = 0; // 0: a new line, which gets its id when saved
    QString name;
    QString note;
    QString host;     // client_ip
    int comNumber = 0;
    QString serNum;
    int timeout = 60; // speed_off_com
    int period = 10;  // speed_time
    bool logOn = false;
    bool comOn = true;
    bool d2xx = false; // need_init
    // fast_update_bd: the editor never shows it and always writes it off, so
    // a line loaded with it on changes a server setting when saved.
    bool fastUpdate = false;
    int buildId = 0;
    dbkit::RowSnapshot loaded; // the row as the editor read it; none for a new line
};

// The settings the hardware server reads only when it starts: a change of
// any of them needs the server reinitialised.
bool ClientNeedsReinit(const TClientData& loaded, const TClientData& now);

// Whether another line already has that name.
bool ClientNameExists(const QString& name);

// Writes the line in one transaction: a new line with its live state row and
// the reload of its host queued, an existing line with its building copied to
// its controllers and, when reinit, command 100 queued for it. The hardware
// server is woken. Commits. Throws dbkit::RowChangedError when the line was
// changed or removed elsewhere since the editor read it.
void SaveClient(TClientData& data, bool reinit);

// The modal line editor.
class TfmEdClient : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdClient(QWidget* parent = nullptr);
    ~TfmEdClient() override;

    QLineEdit* edName;
    QComboBox* cbIP;
    QLineEdit* edCom;
    QCheckBox* chbFTDI;
    QLineEdit* edSerNum;
    QLineEdit* edNote;
    TComboValues* cbBuild;
    QCheckBox* chbComon;
    QCheckBox* chbLog;
    QSpinBox* edSpeed_off;
    QSpinBox* edSpeed_time;
    QPushButton* bbSave;
    QPushButton* bbCancel;

    bool EditMode = false;
    int ClientId = 0;
    bool Saved = false;
    TClientData Loaded; // as loaded, for the change test of the save
    dbkit::RowSnapshot LoadedRow;

    void NewClient();
    void LoadClient(int clientId);
    void bbSaveClick();

protected:
    void showEvent(QShowEvent* e) override;

private:
    TClientData current() const;
};

extern TfmEdClient* fmEdClient;

bool ShowNewClientForm(int& clientId);
bool ShowEdClientForm(int clientId);
