/*
 * Puts the save kit's results in front of the operator. The save runners let TrySave roll back and
 * log, then only show the failure; RunGuarded does its own logging for readings. The delete
 * functions chain these steps: an optional refusal, the effects counted, the question, the delete,
 * and last the log entry, with false returned at the first step that stops.
 */
#include "saveruns.h"

#include "operlog.h"
#include "session.h"

#include "MessageBox.h"
#include "Error.h"

const QString SaveFailedHeadline = QStringLiteral("Изменения не сохранены.");

bool RunSave(QObject* form, const std::function<void()>& work, const QString& headline)
{
    // By the time the box opens the failed transaction has been rolled back, so no row stays
    // locked while the operator reads.
    const std::optional<TSaveFailure> failure = TrySave(form, work);
    if (!failure)
        return true;
    ShowMessage(headline + "\n\n" + failure->text, MessageKind::Error);
    return false;
}

bool RunRowSave(QObject* form, const std::function<void()>& work, const QString& headline,
                const std::function<void()>& reload)
{
    const std::optional<TSaveFailure> failure = TrySave(form, work);
    if (!failure)
        return true;
    // rowChanged is set only for a row that still exists with other content; a deleted row has
    // nothing to read again and takes this branch.
    if (!failure->rowChanged || !reload) {
        ShowMessage(headline + "\n\n" + failure->text, MessageKind::Error);
        return false;
    }
    if (AskYesNo(headline + "\n\n" + failure->text + "\n\n" + RowReloadQuestion))
        RunGuarded(form, reload, QStringLiteral("Не удается перечитать запись."));
    // False even after a successful reload, since the operator's changes were not saved.
    return false;
}

bool RunGuarded(QObject* form, const std::function<void()>& work, const QString& headline)
{
    // Only database errors are handled here; other exceptions pass to the caller. Nothing is
    // rolled back, so work that writes belongs in RunSave.
    try {
        work();
        return true;
    } catch (const dbkit::DbError& e) {
        AddOperLog(olError, form->objectName() + " " + e.message(), WorkstationName);
        ShowMessage(headline + "\n\n" + DbErrorText(e), MessageKind::Error);
        return false;
    }
}

bool AskDelete(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
               const QString& headline)
{
    QString told;
    if (!RunGuarded(form, [&] { told = DeleteEffectsText(id, effects); }, headline))
        return false;
    return AskYesNo(told.isEmpty() ? question : question + "\n\n" + told);
}

bool DeleteAsked(QObject* form, const QString& question, int id, const TDeleteEffects& effects,
                 const std::function<void()>& del, const QString& headline, const QString& logText)
{
    if (!AskDelete(form, question, id, effects, headline))
        return false;
    if (!RunSave(form, del, headline))
        return false;
    AddOperLog(olDeleted, logText, WorkstationName);
    return true;
}

bool DeleteAsked(QObject* form, const QString& question, const std::function<void()>& del,
                 const QString& headline, const QString& logText)
{
    // With no effects listed no count runs, so the id 0 is never bound to a statement.
    return DeleteAsked(form, question, 0, {}, del, headline, logText);
}

bool DeleteUnlessRefused(QObject* form, const std::function<QString()>& refusal, const QString& question,
                         const std::function<void()>& del, const QString& headline, const QString& logText,
                         int id, const TDeleteEffects& effects)
{
    QString why;
    if (!RunGuarded(form, [&] { why = refusal(); }, headline))
        return false;
    if (!why.isEmpty()) {
        ShowMessage(why, MessageKind::Warning);
        return false;
    }
    return DeleteAsked(form, question, id, effects, del, headline, logText);
}
