#include "ModalRunner.h"

#include "stopsignals.h"

#include <QDialog>

static TModalRunner modalRunner;

void SetModalRunner(TModalRunner runner) { modalRunner = std::move(runner); }

int RunModal(QDialog* dialog)
{
    // A stopping program waits for nobody: the dialog is not opened, or,
    // when the stop ended its loop, it goes from the screen unanswered.
    if (StopRequested())
        return QDialog::Rejected;
    const int result = modalRunner ? modalRunner(dialog) : dialog->exec();
    if (!StopRequested())
        return result;
    dialog->hide();
    return QDialog::Rejected;
}
