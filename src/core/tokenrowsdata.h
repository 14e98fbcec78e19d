#pragma once

#include <QString>

namespace dbkit {
class Params;
class Transaction;
}

// The token rows several windows share. Reads use the data module's scratch
// objects and leave them closed.

// The token_id of the token whose token_code_number is code; a token that is
// not there yet is added (with its card, mixed and Wiegand-26 forms) in a
// short transaction of its own, so that it exists for every workstation at
// once and the caller's own work is neither committed nor rolled back.
// Throws TokenCodeError for a code that is not hex, DbError when the token
// cannot be added. Two workstations meeting the same new card at once get
// the same row.
int FindOrAddToken(const QString& code);
// The token_id of the token whose token_code_number is code; 0 when there is none.
int TokenIdByCode(const QString& code);
// Adds the token of that code (with its derived forms) as row tokenId in the
// caller's transaction, which commits or rolls it back with the rest of its
// work. Throws TokenCodeError for a code that is not hex, DbError when the
// row cannot be added (a card another workstation added meanwhile, for
// instance).
void InsertToken(dbkit::Transaction& tr, int tokenId, const QString& code);

// Binds the token's code as :code and its derived forms as :card, :mix and
// :v26, the columns token_code_card, token_code_mix and token_code_v26.
// Throws TokenCodeError for a code that is not hex.
void BindTokenCodeForms(dbkit::Params& params, const QString& code);

// The token's token_code_number; empty when there is no such token.
QString TokenCodeById(int tokenId);

// Lifts the token's block and queues its rights for the controllers: its
// granting rights are marked for delivery, the token is unblocked and marked,
// put_token_commands queues the commands, its last-seen row goes and the
// hardware server is woken. One commit of trWrite; on an error it is rolled
// back and the error raised, so the token is never left half unblocked.
// Placeholder tokens (id 0 and below) are left alone. Returns true.
bool UnblockToken(int tokenId);
