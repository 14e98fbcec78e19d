#pragma once

class QDialog;

// A modal editor minimised alone would leave the main window on the screen,
// locked behind it: the whole program goes down with the editor instead, and
// coming back to the minimised program brings the editor back with it.
void MinimiseWithProgram(QDialog* editor);
