#pragma once
#include "ed_token.h"

// The token editor of the employee list (zone-row rights grid): issues a new
// token to the employee or edits one of his tokens.
class TfrmEdTokenFunc : public TfrmEdTokenBase {
    Q_OBJECT
public:
    explicit TfrmEdTokenFunc(QWidget* parent = nullptr);
    ~TfrmEdTokenFunc() override;

    // The issue mode: no token yet, the code field open for the reader or
    // typing, the department's profile chosen.
    void OpenForIssue(int profileId, int userId, const QString& userName);

protected:
    // Temporary tokens and forced writes wait for the controllers as well.
    QString tokenFlag(bool temporary) const override;
};

extern TfrmEdTokenFunc* frmEdTokenFunc;

bool ShowNewTokenFuncForm(int ProfileId, int UserId, const QString& UserName);
bool ShowEdTokenFuncForm(int TokenId, int UserId, const QString& UserName);
