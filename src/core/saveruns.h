#pragma once

// A window's save, delete and reading, run through the save kit beneath:
// each either completes or the operator is told in Russian why not, and the
// operator log keeps it. Units that only talk to the database take
// savekit.h instead.

#include "savekit.h"

#include <QString>

#include <functional>

class QObject;

// The headline of a failed save whose editor names none of its own.
extern const QString SaveFailedHeadline;

// Runs a save or delete. Any error rolls back the data module's write
// transaction, goes to the operator log as an error (type 3, the form's name,
// a blank and the message) and is shown in Russian after `headline`; false
// then, and the caller leaves the window open with the operator's input.
bool RunSave(QObject* form, const std::function<void()>& work, const QString& headline = SaveFailedHeadline);

// RunSave for an editor that writes back a row it read (guarded by a
// dbkit::RowSnapshot): when the row was changed on another workstation
// meanwhile, the refusal says so, keeps the operator's input and asks
// whether to read the row again; `reload` runs on Yes. A row removed
// meanwhile, or any other failure, is shown as RunSave shows it.
bool RunRowSave(QObject* form, const std::function<void()>& work, const QString& headline,
                const std::function<void()>& reload);

// Runs a window's reading (a list read again, an editor opened from it): a
// database error goes to the operator log under the form's name and is shown
// in Russian after `headline`; false then.
bool RunGuarded(QObject* form, const std::function<void()>& work, const QString& headline);

// Deletes a row once the operator answers Yes to `question`: the delete runs
// through RunSave with `headline`, and only a delete that went through
// reaches the operator log, as `logText`. True when the row is gone.
bool DeleteAsked(QObject* form, const QString& question, const std::function<void()>& del,
                 const QString& headline, const QString& logText);
// The Yes/No question of a delete that changes or removes other rows as
// well: what else goes or changes, with the counts, stands under the
// question, so that the operator knows before he answers. A count that
// cannot be read fails as `headline`; false then, as for No.
bool AskDelete(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
               const QString& headline);
// DeleteAsked whose question tells the delete's effects on row `id`.
bool DeleteAsked(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
                 const std::function<void()>& del, const QString& headline, const QString& logText);
// DeleteAsked for a row that may still be in use: `refusal` says why it
// cannot go (empty when it can). A refusal is shown as a warning and nothing
// is asked; a refusal that cannot be read fails as `headline`. The
// question tells the delete's `effects` on row `id`, as DeleteAsked does.
bool DeleteUnlessRefused(QObject* form, const std::function<QString()>& refusal, const QString& question,
                         const std::function<void()>& del, const QString& headline, const QString& logText,
                         int id = 0, const TDeleteEffects& effects = {});
