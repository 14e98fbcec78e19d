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

int ShowSetAddrDialog(int commandId);
