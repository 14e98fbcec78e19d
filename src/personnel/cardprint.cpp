/*
 * Lets the user choose one of four pass-card layouts and prints a card for an employee.
 * ShowCardPrintKindForm runs the dialog and returns the layout number, or 0 for no choice.
 * PrintPassCard takes such a number, builds the layout with PassCardTemplate, reads the employee
 * with OpenPassCardData and joins the two in a preview through the link "frxDBD". The sketches,
 * the radio buttons and the template switch share one numbering, so a new layout has to be added
 * to all of them.
 */
#include "cardprint.h"

#include "DataLink.h"
#include "DataSet.h"
#include "Engine.h"
#include "ModalRunner.h"
#include "ReportTemplate.h"
#include "fmDM.h"
#include "fr_preview.h"
#include "theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Created on first use by ShowCardPrintKindForm and then reused, so its state must be reset before
// each showing.
TfrmCardPrintKind* frmCardPrintKind = nullptr;

namespace {

// A small drawing of a layout for the choice: the card's outline, a grey
// box where a photo or logo goes, and lines for the texts.
QPixmap CardSketch(int kind)
{
    // The back side is drawn upright, 70 x 82, and the fronts lying, 120 x 74. The coordinates
    // below are fixed for these sizes and do not scale with them.
    const bool back = kind == 1;
    QPixmap pm(back ? 70 : 120, back ? 82 : 74);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1.5));
    p.setBrush(Qt::white);
    // The outline is drawn inside the edge, so that its 1.5 pixel pen is not cut off by the
    // pixmap's border.
    p.drawRoundedRect(pm.rect().adjusted(1, 1, -2, -2), 6, 6);
    p.setPen(QPen(QColor(90, 90, 90), 3));
    // The rule lines fall at y = 46, 54, 62 and 70, within the height of 82. The blue square
    // stands for the reader picture.
    if (back) {
        p.drawLine(12, 34, 58, 34);
        for (int i = 0; i < 4; ++i)
            p.drawLine(12, 46 + i * 8, 50, 46 + i * 8);
        p.setBrush(QColor(70, 120, 200));
        p.setPen(Qt::NoPen);
        p.drawRect(26, 8, 18, 18);
        return pm;
    }
    // The picture spans x from 10 to 40, so the text starts at 48 beside it; without a picture it
    // starts at 12.
    const bool picture = kind == 2 || kind == 3;
    const int textLeft = picture ? 48 : 12;
    if (picture) {
        p.setPen(Qt::NoPen);
        p.setBrush(kind == 2 ? QColor(200, 150, 60) : QColor(150, 150, 150));
        if (kind == 2)
            p.drawEllipse(QRect(10, 16, 30, 30));
        else
            p.drawRect(10, 12, 30, 40);
        // The picture was drawn with no pen. Without this line the text lines below would not
        // appear.
        p.setPen(QPen(QColor(90, 90, 90), 3));
    }
    p.drawLine(textLeft, 16, 108, 16);
    // The lines grow shorter to look like text: their right ends are 100, 94, 88 and 82.
    for (int i = 0; i < 4; ++i)
        p.drawLine(textLeft, 28 + i * 10, 100 - i * 6, 28 + i * 10);
    return pm;
}

// The picture of the back side: a card held flat in front of a reader whose
// green LED is lit.
QImage ReaderSketch()
{
    QImage img(360, 220, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(QColor(225, 225, 225));
    p.drawRoundedRect(QRect(40, 20, 110, 180), 12, 12); // reader
    p.setBrush(QColor(40, 170, 60));
    p.drawEllipse(QRect(85, 40, 20, 20)); // LED
    p.setBrush(Qt::NoBrush);
    // Three arcs of radius 20, 35 and 50 share the centre (95, 120). Qt counts angles in
    // sixteenths of a degree from three o'clock, so they run from -60 to +60 degrees and open to
    // the right, towards the card.
    for (int r = 20; r <= 50; r += 15)
        p.drawArc(QRect(95 - r, 120 - r, 2 * r, 2 * r), -60 * 16, 120 * 16); // field
    p.setBrush(QColor(70, 120, 200));
    p.drawRoundedRect(QRect(200, 60, 130, 85), 8, 8); // card
    QPainterPath arrow;
    // The shaft runs from the card to the reader; the second part draws the head in one stroke
    // through the tip at (165, 102).
    arrow.moveTo(195, 102);
    arrow.lineTo(165, 102);
    arrow.moveTo(175, 92);
    arrow.lineTo(165, 102);
    arrow.lineTo(175, 112);
    // drawPath would otherwise fill the arrow head with the blue left from the card.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    return img;
}

// One landscape card sheet of w x h mm, with 3 mm margins.
report::Page& CardPage(report::Report& r, double w, double h)
{
    // The margins take 6 mm from each dimension. That is where the callers' figures come from: a
    // width of 85 leaves 79, and heights of 100, 55 and 50 leave 94, 49 and 44. Changing the
    // margins means changing those too.
    report::Page& page = r.addPage("Page1");
    page.setOrientation(report::Orientation::Landscape);
    page.paperWidth = w;
    page.paperHeight = h;
    page.leftMargin = page.topMargin = page.rightMargin = page.bottomMargin = 3;
    return page;
}

// The texts of the front: the surname in capitals, the position, the firm,
// first name and patronymic, the department; `left` leaves room for a picture.
void FrontTexts(report::Band& band, double left, double width)
{
    // The surname needs a callback for its capitals; the other texts are plain field placeholders.
    // Wrapping is off so that a long surname stays on one line and does not break into a second.
    auto& fam = band.addMemo("meFam").at(left, 12, width, 28).withFont("Arial", 14, true);
    fam.onText = [](const report::RowContext& c) { return c.text("user_fam").toUpper(); };
    fam.wordWrap = false;
    band.addMemo("mePos").at(left, 46, width, 20).withText("[pos_name]").withFont("Arial", 9);
    band.addMemo("meFirm").at(left, 70, width, 20).withText("[firm_name]").withFont("Arial", 9, true);
    band.addMemo("meName").at(left, 96, width, 24).withText("[user_name] [user_sname]").withFont("Arial", 11);
    band.addMemo("meDep").at(left, 126, width, 20).withText("[dep_name]").withFont("Arial", 9);
}

} // namespace

TfrmCardPrintKind::TfrmCardPrintKind(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmCardPrintKind");
    setWindowTitle("Выбор вида карточки");
    auto* lay = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // The button is taken by reference to its pointer, so the call sets the member itself. The
    // kind gives the cell: kind 3 lands in column 0, with its sketch in grid row 2 and its button
    // in row 3. The buttons share one parent, which makes Qt keep them exclusive.
    const auto add = [&](QRadioButton*& button, const char* name, const QString& text, int kind) {
        auto* picture = new QLabel(this);
        picture->setPixmap(CardSketch(kind));
        picture->setAlignment(Qt::AlignCenter);
        button = new QRadioButton(text, this);
        button->setObjectName(name);
        const int col = (kind - 1) % 2, row = (kind - 1) / 2;
        grid->addWidget(picture, row * 2, col);
        grid->addWidget(button, row * 2 + 1, col);
    };
    add(RzRadioButton1, "RzRadioButton1", "Правила (обратная сторона)", 1);
    add(RzRadioButton2, "RzRadioButton2", "Логотип фирмы (вместо фото)", 2);
    add(RzRadioButton3, "RzRadioButton3", "С фото", 3);
    add(RzRadioButton4, "RzRadioButton4", "Простая форма (без фото)", 4);
    lay->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    RzBitBtn1 = new QPushButton(QIcon::fromTheme("document-print"), "ОК!", this);
    RzBitBtn1->setObjectName("RzBitBtn1");
    RzBitBtn2 = new QPushButton(QIcon::fromTheme("window-close"), "Закрыть", this);
    RzBitBtn2->setObjectName("RzBitBtn2");
    buttons->addWidget(RzBitBtn1);
    buttons->addWidget(RzBitBtn2);
    lay->addLayout(buttons);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TfrmCardPrintKind::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TfrmCardPrintKind::RzBitBtn2Click);
    ApplyTheme(this);
    resize(420, 300);
}

TfrmCardPrintKind::~TfrmCardPrintKind()
{
    if (frmCardPrintKind == this)
        frmCardPrintKind = nullptr;
}

void TfrmCardPrintKind::RzBitBtn1Click()
{
    // Stored before accept, because ShowCardPrintKindForm reads Kind once the modal run ends.
    Kind = RzRadioButton1->isChecked()   ? 1
           : RzRadioButton2->isChecked() ? 2
           : RzRadioButton3->isChecked() ? 3
           : RzRadioButton4->isChecked() ? 4
                                         : 0;
    accept();
}

void TfrmCardPrintKind::RzBitBtn2Click()
{
    Kind = 0;
    reject();
}

int ShowCardPrintKindForm()
{
    if (!frmCardPrintKind)
        frmCardPrintKind = new TfrmCardPrintKind;
    // The dialog is reused, so the previous choice would otherwise still be there. Kind starts at
    // 0 because closing by Esc or the title bar runs neither button handler and must count as no
    // choice.
    frmCardPrintKind->RzRadioButton1->setChecked(true);
    frmCardPrintKind->Kind = 0;
    RunModal(frmCardPrintKind);
    return frmCardPrintKind->Kind;
}

std::unique_ptr<report::Report> PassCardTemplate(int Kind)
{
    using namespace report;
    auto r = std::make_unique<Report>();
    switch (Kind) {
    case 1: { // frxReport4: the back side
        Page& page = CardPage(*r, 85, 100);
        Band& band = page.addBand(BandKind::ReportTitle, "ReportTitle1", mmToPx(94));
        const double w = mmToPx(79);
        // Half of the width 180 is taken off the middle to centre the picture. At 180 x 110 the
        // 360 x 220 drawing is halved and keeps its proportions.
        Memo& pic = band.addMemo("Picture1").at(w / 2 - 90, 0, 180, 110);
        pic.picture = ReaderSketch();
        band.addMemo("meHead")
            .at(0, 114, w, 34)
            .withText("ПРАВИЛА ПОЛЬЗОВАНИЯ БЕСКОНТАКТНОЙ КАРТОЙ")
            .withFont("Arial", 10, true)
            .withAlign(Qt::AlignCenter);
        const QStringList rules{
            "1. Поднесите карту к считывателю, как показано на рисунке.",
            "2. Загорится зеленый светодиод и прозвучит сигнал: проход через турникет открыт.",
            "3. Если горит красный светодиод, поднесите карту еще раз.",
            "4. Если проход снова не открылся, обратитесь к администратору.",
        };
        // Rules start 46 apart and are 44 high, which leaves a gap of 2. The fourth starts at 288
        // and ends at 332.
        for (int i = 0; i < rules.size(); ++i)
            band.addMemo(QString("meRule%1").arg(i + 1))
                .at(0, 150 + i * 46, w, 44)
                .withText(rules[i])
                .withFont("Arial", 8);
        break;
    }
    case 2:   // frxReport2: the firm's logo
    case 3: { // frxReport3: the employee's photo
        Page& page = CardPage(*r, 85, 55);
        Band& band = page.addBand(BandKind::MasterData, "MasterData1", mmToPx(49));
        // Must equal the name of the DataLink made in PrintPassCard, or the band gets no data.
        band.dataLink = "frxDBD";
        Memo& pic = band.addMemo("Picture1").at(0, 16, 104, 150);
        // PHOTOF is the query's alias for the firm's picture, PHOTO the employee's own.
        pic.pictureField = Kind == 2 ? "PHOTOF" : "PHOTO";
        // The picture ends at 104, so the texts start 10 further right and take the rest of the 79
        // mm.
        FrontTexts(band, 114, mmToPx(79) - 114);
        break;
    }
    case 4: { // frxReport1: plain
        Page& page = CardPage(*r, 85, 50);
        Band& band = page.addBand(BandKind::MasterData, "MasterData1", mmToPx(44));
        band.dataLink = "frxDBD";
        FrontTexts(band, 0, mmToPx(79));
        break;
    }
    default:
        // Any other number, 0 included, gives null, which PrintPassCard takes as nothing to print.
        return nullptr;
    }
    return r;
}

std::unique_ptr<dbkit::DataSet> OpenPassCardData(int UserId)
{
    auto ds = std::make_unique<dbkit::DataSet>(DM->IBDB, DM->trRead);
    // Left joins keep the employee's row when a position, firm, department or picture is missing.
    // The photo_id>0 tests belong in the join conditions: in the where clause they would drop an
    // employee without a photo. The photoes table is joined twice, once for the person and once
    // for the firm.
    ds->setSelectSql("select u.user_id, u.user_fam, u.user_name, u.user_sname, p.pos_name, f.firm_name, d.dep_name, "
                     "ph.photo, phf.photo photof from users u "
                     "left join positions p on u.pos_id=p.pos_id "
                     "left join firms f on u.firm_id=f.firm_id "
                     "left join departments d on u.dep_id=d.dep_id "
                     "left join photoes ph on u.photo_id=ph.photo_id and ph.photo_id>0 "
                     "left join photoes phf on f.photo_id=phf.photo_id and phf.photo_id>0 "
                     "where u.user_id=:user_id");
    ds->setParam("user_id", UserId);
    ds->open();
    // The card prints the current record, so the data set has to stand on its row before it is
    // bound.
    ds->first();
    return ds;
}

void PrintPassCard(int UserId, int Kind)
{
    // Built first, so that a kind without a layout ends here before the database is queried.
    std::unique_ptr<report::Report> tpl = PassCardTemplate(Kind);
    if (!tpl)
        return;
    std::unique_ptr<dbkit::DataSet> data = OpenPassCardData(UserId);
    report::DataLink frxDBD("frxDBD");
    frxDBD.bindCurrentRecord(data.get());
    // Declared after the data and the link, the preview is destroyed before them and so never
    // outlives what it is bound to.
    TfmPreview own;
    own.ReportName = "Пропуск";
    own.ShowReport(*tpl, {&frxDBD});
    own.Prepared = true;
    own.setWindowModality(Qt::ApplicationModal);
    RunModal(&own);
}
