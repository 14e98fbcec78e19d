#pragma once
#include <functional>

class QDialog;

// Every modal window of the workstation runs through this seam instead of
// calling exec() itself: tests answer a dialog by replacing the runner
// (nullptr restores exec()). Once the program is stopping (StopRequested),
// a dialog is not opened, or ends, as rejected.
using TModalRunner = std::function<int(QDialog*)>;
void SetModalRunner(TModalRunner runner);
int RunModal(QDialog* dialog);
