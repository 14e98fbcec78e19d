/*
 * Puts pending alarms in front of the operator as modal pop-ups, one after another. ShowAlarms
 * collects the ids from event_alarm, then hands each to the shared fmAlarm dialog, which reads
 * that alarm again through quPH and blocks until its button deletes the row through DM->quTWrite.
 * AlarmShowing keeps a nested call from opening a second pop-up, and AlarmPopups wraps both for
 * the event dispatch.
 */
#include "alarm.h"

#include "eventdispatch.h"

#include "ModalRunner.h"
#include "saveruns.h"

#include "MyDBImage.h"
#include "fmDM.h"
#include "session.h"
#include "sounds.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

// Set by ShowAlarms just before a pop-up and cleared by the button, by ShowAlarms once the pop-up
// returns, and by AlarmPopups after an exception.
bool AlarmShowing = false;
TfmAlarm* fmAlarm = nullptr;

namespace {

// Left joins throughout: an alarm whose person, token, reader or event kind
// was deleted still shows, with a fallback text.
QString alarmSelect()
{
    // A missing event kind or place gives null, which coalesce replaces: code 57 with no
    // event_codes row shows as "Событие 57". A dev_id of 0 names the reader; any other value, null
    // included, takes the device branch.
    return QStringLiteral(
        "select e.log_id, e.event_date, e.event_code,  "
        "case when u.user_id is null then '(неизвестный пользователь)' "
        "else u.user_fam||' '||u.user_name||' '||u.user_sname end user_name, t.token_code_number,  "
        "coalesce(case when(r.reader_type=3) then ev.name_t when(r.reader_type=4) then ev.name_sh else ev.name end, "
        "'Событие '||e.event_code) event_name,  "
        "coalesce(case when(e.dev_id=0) then c.ctrl_name||' - '||r.description else c.ctrl_name||' - '||d.dev_name end, "
        "'(неизвестное место)') reader_name, ph.photo  "
        "from event_alarm e left join users u on e.user_id=u.user_id left join tokens t on e.token_id=t.token_id  "
        "left join readers r on e.reader_id=r.reader_id left join controllers c on c.ctrl_id=r.ctrl_id "
        "left join devices d on e.dev_id=d.dev_id left join event_codes ev on e.event_code=ev.event_code  "
        "left join photoes ph on u.photo_id=ph.photo_id ");
}

} // namespace

QString PendingAlarmsSql()
{
    // Column 1 is log_id, so the order follows the ids and not event_date.
    return alarmSelect() + QStringLiteral(" order by 1");
}

QString AlarmRowSql(qint64 logId)
{
    return alarmSelect() + QStringLiteral(" where e.log_id=") + Sql::num(logId);
}

TfmAlarm::TfmAlarm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), quPH(DM->IBDB, DM->trRead)
{
    setObjectName("fmAlarm");
    setWindowTitle(QStringLiteral("Тревоги"));
    setModal(true);

    lbTitle = new QLabel(QStringLiteral("Обратите внимание!"), this);
    lbTitle->setObjectName("lbTitle");
    lbTitle->setAlignment(Qt::AlignCenter);
    QFont f = lbTitle->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    lbTitle->setFont(f);
    // Without this the label would not paint its Window colour, and the blinking background would
    // not show.
    lbTitle->setAutoFillBackground(true);

    auto* panelCaption = new QLabel(QStringLiteral("Обнаружено тревожное событие"), this);
    panelCaption->setAlignment(Qt::AlignCenter);
    lbReader = new QLabel(this);
    lbEvent = new QLabel(this);
    lbDate = new QLabel(this);
    lbUser = new QLabel(this);
    for (QLabel* l : {lbReader, lbEvent, lbDate, lbUser})
        l->setWordWrap(true);

    MyDBImage1 = new TMyDBImage(this);
    MyDBImage1->setObjectName("MyDBImage1");
    // The photo comes from the same quPH row as the labels, so one open fills both.
    MyDBImage1->setDataSource(&quPH);
    MyDBImage1->setDataField("photo");
    MyDBImage1->setProportional(true);
    MyDBImage1->setStretch(true);
    MyDBImage1->setTextIfEmpty(QStringLiteral("(нет фото)"));
    MyDBImage1->setMinimumSize(150, 180);

    RzBitBtn1 = new QPushButton(QStringLiteral("Закрыть окно"), this);
    RzBitBtn1->setObjectName("RzBitBtn1");
    connect(RzBitBtn1, &QPushButton::clicked, this, &TfmAlarm::RzBitBtn1Click);

    auto* data = new QVBoxLayout;
    data->addWidget(panelCaption);
    data->addWidget(lbReader);
    data->addWidget(lbEvent);
    data->addWidget(lbDate);
    data->addWidget(lbUser);
    data->addStretch();
    auto* body = new QHBoxLayout;
    body->addLayout(data, 1);
    body->addWidget(MyDBImage1);
    auto* root = new QVBoxLayout(this);
    root->addWidget(lbTitle);
    root->addLayout(body, 1);
    root->addWidget(RzBitBtn1, 0, Qt::AlignRight);
    resize(480, 280);

    // The colours swap every half second, starting with red on yellow at the first tick. The timer
    // is started and stopped in ShowAlarm.
    blink_.setInterval(500);
    connect(&blink_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        QPalette p = lbTitle->palette();
        p.setColor(QPalette::Window, blinkOn_ ? Qt::yellow : Qt::red);
        p.setColor(QPalette::WindowText, blinkOn_ ? Qt::red : Qt::yellow);
        lbTitle->setPalette(p);
    });
}

TfmAlarm::~TfmAlarm()
{
    // Another instance may be the global one, so the pointer is cleared only when it points here.
    // ShowAlarms relies on the null to create a new dialog.
    if (fmAlarm == this)
        fmAlarm = nullptr;
}

qint64 TfmAlarm::shownLogId() const
{
    // A null value converts to 0, which RzBitBtn1Click takes as nothing to delete.
    return quPH.currentValue("log_id").toLongLong();
}

void TfmAlarm::fillLabels()
{
    const bool row = quPH.isOpen() && !quPH.eof();
    lbReader->setText(row ? quPH.field("reader_name").toString() : QString());
    lbEvent->setText(row ? quPH.field("event_name").toString() : QString());
    lbDate->setText(row ? quPH.field("event_date").toDateTime().toString("dd.MM.yyyy hh:mm:ss") : QString());
    lbUser->setText(row ? quPH.field("user_name").toString() : QString());
}

void TfmAlarm::ShowAlarm(qint64 logId)
{
    quPH.close();
    quPH.setSelectSql(AlarmRowSql(logId));
    quPH.open();
    // Acknowledged meanwhile at another workstation.
    if (quPH.eof()) {
        quPH.close();
        return;
    }
    fillLabels();
    // RunModal returns when the dialog closes, so the title blinks just while the alarm is up.
    blink_.start();
    RunModal(this);
    blink_.stop();
}

void TfmAlarm::RzBitBtn1Click()
{
    // With an id of 0 or less the save is skipped and the pop-up simply closes.
    const qint64 logId = shownLogId();
    // An acknowledgement that cannot be written (another workstation holds
    // the row) says so, and the alarm stays up to be acknowledged again.
    const bool done = logId <= 0 || RunSave(this, [logId] {
        dbkit::TransactionGuard guard(DM->trWrite);
        DM->quTWrite.close();
        DM->quTWrite.setSql(QStringLiteral("delete from event_alarm where log_id=") + Sql::num(logId));
        DM->quTWrite.exec();
        guard.commit();
    }, "Тревога не подтверждена.");
    if (!done)
        return;
    quPH.close();
    // Cleared before accept ends the modal loop started in ShowAlarm. Since reject does nothing,
    // Escape leaves the pop-up open.
    AlarmShowing = false;
    accept();
}

bool ShowAlarms()
{
    if (AlarmShowing)
        return false;
    // The ids first: acknowledging deletes rows, and a nested dispatch may
    // run meanwhile.
    QList<qint64> ids;
    DM->quAlarm.close();
    DM->quAlarm.setSelectSql(PendingAlarmsSql());
    DM->quAlarm.open();
    for (DM->quAlarm.first(); !DM->quAlarm.eof(); DM->quAlarm.next())
        ids << DM->quAlarm.field("log_id").toLongLong();
    // Closed before the first pop-up, because the list is already copied and the query is shared.
    DM->quAlarm.close();
    // A login without pending alarms stays quiet.
    if (SoundOn && !ids.isEmpty())
        PlaySound(SndAlarm);

    bool shown = false;
    // The list is a snapshot. With ids 5, 7 and 9, if 7 is acknowledged elsewhere while 5 is up,
    // ShowAlarm finds no row for 7 and returns, and 9 follows. An alarm raised meanwhile waits for
    // a later call.
    for (qint64 id : ids) {
        if (!fmAlarm)
            fmAlarm = new TfmAlarm;
        ApplyTheme(fmAlarm);
        // Set again on each pass, as the button cleared it for the previous alarm.
        AlarmShowing = true;
        shown = true;
        fmAlarm->ShowAlarm(id);
        // Closed some other way than the button (the program ending).
        AlarmShowing = false;
    }
    return shown;
}

TAlarmPopups AlarmPopups()
{
    return {[] { return AlarmShowing; },
            [] {
                try {
                    ShowAlarms();
                } catch (...) {
                    // An exception skips the reset in ShowAlarms. Left set, the flag would make
                    // every later call return false at once.
                    AlarmShowing = false;
                    throw;
                }
            }};
}
