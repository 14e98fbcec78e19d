#pragma once

#include <QDate>
#include <QString>

class QLineEdit;
class TComboValues;
namespace dbkit {
class Transaction;
}

// Every field that takes a token code: what is typed is read as the code's
// characters (TokenCodeTyped), so that a code typed on the Russian layout or
// with Cyrillic look-alikes shows as the digits meant. With hexOnly the field
// holds only hex digits and the card form's dot.
void TokenCodeInput(QLineEdit* edit, bool hexOnly = false);

// A new code typed by hand whose check byte does not match the others is
// most likely mistyped: the operator is told so and may go on with it. A
// code read by the desktop reader, or one already stored, is never judged.
void WarnIfCheckByteWrong(const QString& code);

// Token operations several windows share, and small data helpers. The
// database ones use the data module's scratch objects and leave them closed.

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

// The token's token_code_number; empty when there is no such token.
QString TokenCodeById(int tokenId);

// Lifts the token's block and queues its rights for the controllers: its
// granting rights are marked for delivery, the token is unblocked and marked,
// put_token_commands queues the commands, its last-seen row goes and the
// hardware server is woken. One commit of trWrite; on an error it is rolled
// back and the error raised, so the token is never left half unblocked.
// Placeholder tokens (id 0 and below) are left alone. Returns true.
bool UnblockToken(int tokenId);

// The weekday mask (bit 0 Monday .. bit 6 Sunday) as "пн, вт, ..." with the
// last comma dropped and its blank kept; 255 is "все дни", 0 empty.
QString WeekDaysText(int mask);

// "dd.mm.yyyy" -> "yyyy-mm-dd"; "dd.mm.yyyy hh:nn:ss" -> "yyyy-mm-dd hh:nn:ss".
QString DateToIso(const QString& text);
QString DateTimeToIso(const QString& text);
// Year, month and day without leading zeros joined by "-" ("2012-3-26").
QString DateText(const QDate& date);

// text preceded by fill repeated (width - length of text) times.
QString PadLeft(const QString& fill, const QString& text, int width);

// Selects the first row whose value is `value`; the combo is left as it was
// when there is none.
void SelectComboValue(TComboValues* combo, const QString& value);

// Pictures loaded from files must not be larger than this.
constexpr qint64 MaxPhotoFileSize = 500000;

// The controller's line, and the building of that line; 0 when there is none.
int CtrlClientId(int ctrlId);
int CtrlBuildId(int ctrlId);

// True when rooms, their entry readers and their exit readers are all
// filled in: the presence and extended attendance reports need them.
bool ZonesConfigured();
