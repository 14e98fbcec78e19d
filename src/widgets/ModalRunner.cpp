#include "ModalRunner.h"

#include <QDialog>

static TModalRunner modalRunner;

void SetModalRunner(TModalRunner runner) { modalRunner = std::move(runner); }

int RunModal(QDialog* dialog) { return modalRunner ? modalRunner(dialog) : dialog->exec(); }
