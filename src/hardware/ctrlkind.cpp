/*
 * Asks for the kind of a new controller with five radio buttons and gives the answer as a number.
 * ShowCtrlKindForm makes the dialog once, resets it before each run, runs it modally and returns
 * Result, which the button handlers have set.
 */
#include "ctrlkind.h"

#include "ModalRunner.h"
#include "ctrlconfig.h"
#include "mdi.h"
#include "Icons.h"
#include "theme.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TfrmCtrlKind* frmCtrlKind = nullptr;

TfrmCtrlKind::TfrmCtrlKind(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmCtrlKind");
    setWindowTitle("Выберите вид контроллера");
    auto* lay = new QVBoxLayout(this);
    auto* box = new QGroupBox(this);
    auto* boxLay = new QVBoxLayout(box);
    // Takes the button pointer by reference, so one call both creates the button and fills the
    // member. The shared parent box makes the buttons exclude one another.
    const auto radio = [&](QRadioButton*& rb, const char* name, TCtrlKind kind) {
        rb = new QRadioButton(CtrlKindInfo(kind).text, box);
        rb->setObjectName(name);
        boxLay->addWidget(rb);
    };
    radio(rbVx10, "rbVx10", ckUniversal);
    radio(rbVx20, "rbVx20", ckAccess);
    radio(rbGr30, "rbGr30", ckSecurity);
    radio(rbGr40_1, "rbGr40_1", ckOneDoor);
    radio(rbGr40_2, "rbGr40_2", ckTwoDoor);
    rbVx10->setChecked(true);
    lay->addWidget(box);

    RzBitBtn1 = new QPushButton(ThemeIcon("dialog-ok"), "ОК!", this);
    RzBitBtn1->setObjectName("RzBitBtn1");
    RzBitBtn2 = new QPushButton(ThemeIcon("window-close"), "Закрыть", this);
    RzBitBtn2->setObjectName("RzBitBtn2");
    RzBitBtn1->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(RzBitBtn1);
    row->addWidget(RzBitBtn2);
    lay->addLayout(row);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TfrmCtrlKind::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TfrmCtrlKind::RzBitBtn2Click);

    ApplyTheme(this);
    resize(340, 230);
}

TfrmCtrlKind::~TfrmCtrlKind()
{
    if (frmCtrlKind == this)
        frmCtrlKind = nullptr;
}

void TfrmCtrlKind::RzBitBtn1Click()
{
    // The order must follow the kinds 0 to 4, because Result is the index plus one: rbGr30 at
    // index 2 gives 3, and 0 stays free for no choice.
    const QRadioButton* buttons[] = {rbVx10, rbVx20, rbGr30, rbGr40_1, rbGr40_2};
    Result = 0;
    for (int i = 0; i < 5; ++i)
        if (buttons[i]->isChecked())
            Result = i + 1;
    accept();
}

void TfrmCtrlKind::RzBitBtn2Click()
{
    Result = 0;
    reject();
}

int ShowCtrlKindForm()
{
    if (!frmCtrlKind)
        frmCtrlKind = new TfrmCtrlKind(fmMDI);
    frmCtrlKind->rbVx10->setChecked(true);
    // Escape or the window's close button ends the dialog without RzBitBtn2Click, so the 0 has to
    // be there beforehand.
    frmCtrlKind->Result = 0;
    RunModal(frmCtrlKind);
    return frmCtrlKind->Result;
}
