#pragma once
#include <QDialog>
#include <memory>

class QRadioButton;
class QPushButton;
namespace report {
class Report;
class DataLink;
}
namespace dbkit {
class DataSet;
}

// The choice of a pass-card layout.
class TfrmCardPrintKind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCardPrintKind(QWidget* parent = nullptr);
    ~TfrmCardPrintKind() override;

    QRadioButton* RzRadioButton1; // 1 rules (back side)
    QRadioButton* RzRadioButton2; // 2 firm logo instead of a photo
    QRadioButton* RzRadioButton3; // 3 with the photo
    QRadioButton* RzRadioButton4; // 4 plain form without a photo
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn2;

    int Kind = 0;

    void RzBitBtn1Click();
    void RzBitBtn2Click();
};

extern TfrmCardPrintKind* frmCardPrintKind;

// 0 when closed without a choice, else the layout 1..4.
int ShowCardPrintKindForm();

// The card layout of a kind (1..4), its data band bound to the link "frxDBD"
// (user_fam, user_name, user_sname, pos_name, firm_name, dep_name, PHOTO,
// PHOTOF).
std::unique_ptr<report::Report> PassCardTemplate(int Kind);

// The one employee's row a card prints: names, firm, department, position,
// the photo and the firm's logo.
std::unique_ptr<dbkit::DataSet> OpenPassCardData(int UserId);

// Prints the card of that layout for the employee in the report engine's
// preview (nothing for kind 0).
void PrintPassCard(int UserId, int Kind);
