#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Waiting for the hardware server to set a controller's network address: the
// dialog stays until the address command's flag reports the outcome (event
// "addr_finished") or the operator leaves address-setting mode by force.
enum TSetAddrResult {
    sarSet = 0,        // flag 'X'
    sarForcedExit = 1, // the operator's exit button: the command became 602
    sarTaken = 2,      // flag 'E': another controller of the line has the address
    sarBadAnswer = 3,  // flag 'F'
    sarNoOutcome = 10, // closed any other way
};

// "Установка сетевого адреса": waits for command commandId.
class TfmSetAddr : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetAddr(QWidget* parent = nullptr);
    ~TfmSetAddr() override;

    QLabel* RzLabel1;
    QLabel* RzLabel2;
    QLabel* RzLabel3;
    QPushButton* RzBitBtn1; // the forced exit

    int CommandId = 0;
    int Result = sarNoOutcome;

    // Reads the waiting command's flag (event "addr_finished") and ends the
    // wait on an outcome; a flag still waiting, or no row, keeps it open.
    void CheckCommandState();
    // Leaves address-setting mode by force: the command becomes 602.
    void RzBitBtn1Click();

protected:
    // The dialog has no close button and Escape does not close it: the
    // device stays in address-setting mode until the hardware server answers
    // or the operator leaves the mode with the button.
    void reject() override;

private:
    void finish(int result);
};

// The dialog, kept between calls once created.
extern TfmSetAddr* fmSetAddr;

// Runs the dialog modally for the command and returns a TSetAddrResult.
int ShowSetAddrDialog(int commandId);
