#pragma once

// What changes an operator, and who may: whoever sets an operator's login or
// password can log in as him, so nobody changes or deletes an operator who
// holds more than he does himself.

#include <QString>

namespace dbkit {
class Transaction;
}

// Whether profile profId grants nothing beyond what operator operId holds
// as the database has him now, read in `tr`: his profile's flags and scopes
// (the administrator's scopes are full whatever his profile says); an
// operator deleted holds nothing. A profile that is not there lies within
// the administrator's rights alone: nobody else can tell what it held, and
// an operator left without one waits for him.
bool ProfileWithinOperatorNow(dbkit::Transaction& tr, int profId, int operId);

// Locks, in the write transaction `tr`, what judging operator operId against
// profile profId reads: his opers row, his profile's row and profile
// profId's row. Every write of a profile's flags or scopes touches its
// profile's row (a trigger of the database), so what is judged stays so
// until `tr` ends; one held by another workstation fails at once as a lock.
void LockProfilesJudged(dbkit::Transaction& tr, int profId, int operId);

// ProfileWithinOperatorNow on the rows locked first: what a write judges by
// is what it writes over.
bool ProfileWithinOperatorLocked(dbkit::Transaction& tr, int profId, int operId);

// Whether operator operId may change or delete operator targetId: the
// target's profile, read in `tr`, lies within his own rights.
bool OperatorWithinOperator(dbkit::Transaction& tr, int targetId, int operId);

// Why operator byOperId may not delete operator id, read in `tr`: the
// administrator's account stays, and nobody deletes an operator who holds
// more than he does. Empty when he may.
QString OperDeleteRefusal(dbkit::Transaction& tr, int id, int byOperId);

// Marks operator id deleted on behalf of operator byOperId, in the data
// module's write transaction, committed; a refusal (OperDeleteRefusal, judged
// in that transaction) is thrown as TSaveRefusal and writes nothing.
void DeleteOper(int id, int byOperId);
