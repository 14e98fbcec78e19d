#pragma once
#include <functional>

class QDialog;

// Every modal window of the workstation runs through this seam instead of
// calling exec() itself: tests answer a dialog by replacing the runner
// (nullptr restores exec()).
using TModalRunner = std::function<int(QDialog*)>;
void SetModalRunner(TModalRunner runner);
int RunModal(QDialog* dialog);
