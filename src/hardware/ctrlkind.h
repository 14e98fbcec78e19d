#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

// "Выберите вид контроллера": the kind of a new controller, chosen before
// its editor opens. Kept between calls.
class TfrmCtrlKind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCtrlKind(QWidget* parent = nullptr);
    ~TfrmCtrlKind() override;

    QRadioButton* rbVx10;
    QRadioButton* rbVx20;
    QRadioButton* rbGr30;
    QRadioButton* rbGr40_1;
    QRadioButton* rbGr40_2;
    QPushButton* RzBitBtn1; // "ОК!"
    QPushButton* RzBitBtn2; // "Закрыть"

    // 1..5 for the kinds 0..4, 0 when closed without a choice.
    int Result = 0;

    void RzBitBtn1Click();
    void RzBitBtn2Click();
};

extern TfrmCtrlKind* frmCtrlKind;

// "Выберите вид контроллера": 1..5 for the kinds 0..4, 0 when closed.
int ShowCtrlKindForm();
