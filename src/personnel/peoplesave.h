#pragma once

// The one way people are deleted and tokens taken out of use, without a
// window: the deletes of an employee, a visitor, a firm and a department,
// and the withdrawal of tokens that they and the token windows share. A
// person leaves the same rows behind whichever of them deletes him.
//
// The deletes, like every domain delete, commit their own work in
// DM->trWrite under a guard (so the hardware server's wake-up goes out with
// it); inside a caller's guard they join the caller's save instead, and the
// caller commits. An error rolls the whole delete back and is raised.

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// What taking tokens out of use does to each of them: those nothing else
// names are deleted outright, those their history names (see
// WithdrawTokens) stay as free tokens. Read before the operator is asked it
// tells what will happen; returned by a withdrawal it tells what did.
struct TTokenWithdrawal {
    QList<int> removed;
    QList<int> kept;
    QHash<int, QString> cards; // token_code_card (its code when empty) by token id
};

// The split of tokenIds as a withdrawal in this moment would make it, read
// in DM->trRead; ids of no token are left out.
TTokenWithdrawal PlanTokenWithdrawal(const QList<int>& tokenIds);

// Whose tokens a delete of people withdraws.
enum class TPeopleOf { User, Visitor, Firm, Department };
// The split of the tokens of the people a delete of `id` takes with it.
TTokenWithdrawal PlanPeopleWithdrawal(TPeopleOf of, int id);

// The sentences that tell the operator the split (empty without tokens):
// which tokens go from the system and which stay free because of their
// history. `label` names a token (its card code when not given).
QString TokenWithdrawalText(const TTokenWithdrawal& w, const std::function<QString(int)>& label = {});
// The status line after a withdrawal: how many went and how many stay free.
QString TokenWithdrawalStatus(const TTokenWithdrawal& w);
// A question with the tokens' fate after it, `separator` between (the
// question alone where no token is concerned).
QString WithTokenFate(const QString& question, const TTokenWithdrawal& plan,
                      const QString& separator = QStringLiteral("\n\n"));

// Takes tokens out of use, in DM->trWrite without committing. Their rights
// are zeroed and marked pending, the deferred commands still waiting to
// carry their codes to a controller are dropped, and del_token removes them
// from every controller; the hardware server is woken with the caller's
// commit. A token that was ever issued or that journals, alarms or
// reactions name stays as a free token (no person, profile or dates), so
// that its history still resolves; any other token row is deleted. Returns
// which went and which stay.
TTokenWithdrawal WithdrawTokens(const QList<int>& tokenIds);

// Deletes an employee: his tokens are withdrawn and stay free, then his row
// goes, and with it (the database's users_delete) his schedules and
// absences, his operator account's binding and his name in the journals,
// which keep his events and their tokens under nobody. Throws when he is
// no longer there. Returns what became of his tokens.
TTokenWithdrawal DeleteUser(int userId);

// Deletes a visitor the same way; throws when the row is gone or is no
// visitor's.
TTokenWithdrawal DeleteVisitor(int userId);

// Deletes a firm in one transaction: its departments, scope rows and the
// readers' references to it go. With `withPeople` its employees and visitors
// are deleted too, each as DeleteUser deletes him; otherwise they stay
// without a firm and department. A failure leaves everything as it was.
// Returns what became of the deleted people's tokens.
TTokenWithdrawal DeleteFirm(int firmId, bool withPeople);

// The same for a department; its people stay in their firm when kept.
TTokenWithdrawal DeleteDepartment(int depId, bool withPeople);
