/*
 * Runs a modal token editor for one employee, either to issue a token or to change an existing
 * one. Each Show function passes an opener to runTokenFuncEditor, which shows the dialog if the
 * opener returns true and then reports the form's Saved flag. The form is destroyed before that
 * call returns, and its destructor resets the shared pointer frmEdTokenFunc.
 */
#include "ed_token_func.h"

#include "ComboValues.h"
#include "DateField.h"
#include "ModalRunner.h"
#include "deskreader.h"
#include "lookups.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <memory>

TfrmEdTokenFunc* frmEdTokenFunc = nullptr;

TfrmEdTokenFunc::TfrmEdTokenFunc(QWidget* parent) : TfrmEdTokenBase(TRightsLayout::ZoneRow, parent)
{
    setObjectName("frmEdTokenFunc");
    resize(900, 680);
}

TfrmEdTokenFunc::~TfrmEdTokenFunc()
{
    if (frmEdTokenFunc == this)
        frmEdTokenFunc = nullptr;
}

void TfrmEdTokenFunc::OpenForIssue(int profileId, int userId, const QString& userName)
{
    setWindowTitle("Добавление ключа доступа - " + userName);
    edToken->setEnabled(true);
    edToken->clear();
    FillProfileCombo(rights->cbProf, profileId);
    DropBlankZeroRow(rights->cbProf);
    Saved = false;
    EditMode = false;
    ApdComPort1->setAccepting(true);
    UserId = userId;
    UserName = userName;
    LoadUserShift();
    TokenId = 0;
    // The grid is not open yet: only the profile is chosen, and it is copied
    // into the rights once the token is read.
    ApplyDepartmentProfile();
    bDate->setDate(QDate::currentDate());
}

QString TfrmEdTokenFunc::tokenFlag(bool temporary) const
{
    // The checkbox and a temporary token each force "Y" on their own; with neither, the base class
    // decides.
    if (chbAllCtrl->isChecked() || temporary)
        return "Y";
    return TfrmEdTokenBase::tokenFlag(temporary);
}

namespace {

bool runTokenFuncEditor(const std::function<bool(TfrmEdTokenFunc&)>& open)
{
    // The unique_ptr owns the form, so it is deleted on each way out, also when open throws.
    std::unique_ptr<TfrmEdTokenFunc> f(frmEdTokenFunc ? frmEdTokenFunc
                                                      : frmEdTokenFunc = new TfrmEdTokenFunc(QApplication::activeWindow()));
    bool saved = false;
    // An opener that returns false skips the dialog, and saved stays false.
    if (open(*f)) {
        RunModal(f.get());
        saved = f->Saved;
    }
    return saved;
}

} // namespace

bool ShowNewTokenFuncForm(int ProfileId, int UserId, const QString& UserName)
{
    return runTokenFuncEditor([&](TfrmEdTokenFunc& f) {
        f.OpenForIssue(ProfileId, UserId, UserName);
        return true;
    });
}

bool ShowEdTokenFuncForm(int TokenId, int UserId, const QString& UserName)
{
    return runTokenFuncEditor([&](TfrmEdTokenFunc& f) { return f.OpenForEdit(TokenId, UserId, UserName); });
}
