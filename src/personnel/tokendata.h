#pragma once

// What the token windows and the saves do to token rows and their commands,
// without a window.

#include <QString>

#include <functional>

// The 16-digit code as the command queue writes it: its eight byte pairs,
// each but the last followed by a blank ("01 02 ... 08").
QString CodePairs(const QString& code);

// Marks every right of the token for writing and queues its commands, in
// DM->trWrite without committing.
void RequeueToken(int tokenId);

// The anti-passback reset of a token on one controller, in DM->trWrite
// without committing: command 38 with the mixed code.
void ResetTokenApb(int ctrlId, const QString& codeMix);

// The derived code forms of every row of `table` ("tokens" or "tokens_h")
// whose card form is still '0', in DM->trWrite without committing.
// progress(done, total) after each row. Returns the rows updated.
int UpdateTokenCodeForms(const QString& table, const std::function<void(int, int)>& progress = {});
