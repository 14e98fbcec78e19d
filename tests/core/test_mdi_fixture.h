#pragma once

#include "SessionFixture.h"
#include "Wait.h"
#include "alarm.h"
#include "help.h"
#include "mdi.h"
#include "registry.h"
#include "sounds.h"

#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <ostream>

// Readable failures of texts and lists of texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// A browser window of another subsystem, as the registry meets it: its show
// procedure opens it as an MDI child named like its form.
struct FakeWindow {
    QString formName;
    QPointer<QWidget> instance{};
    int shows = 0;

    void registerAs(const QString& menuName = {})
    {
        RegisterWindow({formName, formName, menuName, [this] { show(); }, [this] { return instance.data(); }});
    }
    void show()
    {
        ++shows;
        if (!instance) {
            instance = new QWidget;
            instance->setObjectName(formName);
            instance->setAttribute(Qt::WA_DeleteOnClose);
        }
        if (fmMDI) {
            QMdiSubWindow* sub = fmMDI->mdiArea()->addSubWindow(instance);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
        } else {
            instance->show();
        }
    }
    // Closed and freed at once, as a window's close handler frees it.
    void close()
    {
        if (!instance)
            return;
        QWidget* frame = instance->parentWidget() ? instance->parentWidget() : instance.data();
        frame->close();
        delete frame;
    }
};

// The session fixture with the registry emptied, every switch at a known
// value, and sounds heard instead of played.
struct MdiFixture : SessionFixture {
    QStringList sounds;

    void SetUp() override
    {
        SessionFixture::SetUp();
        ClearRegistry();
        registerHelpWindow();
        SetSoundPlayer([this](const QString& f) { sounds << f; });
        SoundOn = true;
        LiveEventsOn = true;
        NeedAlarm = true;
        AlarmShowing = false;
        ProgramDir = testTempDir() + "/";
        QFile::remove(ProgramDir + "settings.ini");
        dm->rzIni.setFileName(ProgramDir + "settings.ini");
    }
    void TearDown() override
    {
        SetSoundPlayer(nullptr);
        ClearRegistry();
        delete fmAlarm;
        ProgramDir.clear();
        SessionFixture::TearDown();
    }

    // An operator 2 of profile 2 that may browse exactly the given items.
    void limitedOperator(const QStringList& browsable)
    {
        QStringList s{"insert into oper_profiles (prof_id, prof_name, level_dep, level_reader) values (2, 'Ограниченный', "
                      "'A', 'A')",
                      "insert into opers (oper_id, oper_name, login, prof_id) values (2, 'Оператор', 'op', 2)"};
        for (const QString& menu : browsable)
            s << "insert into oper_func (prof_id, func_id, flag_browse) select 2, func_id, 'Y' from skud_func where "
                 "menu_name = " + Sql::quote(menu);
        exec(s);
        login(2, 2, "A", "A");
    }
};

// Answers every alarm pop-up with "Закрыть окно", keeping what each showed.
struct AlarmAnswerer {
    QList<qint64> shownIds;
    QStringList shownUsers;
    QStringList shownPlaces;
    QTimer timer;
    std::function<void()> whileShown; // runs once per pop-up before it is closed

    AlarmAnswerer()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (fmAlarm && fmAlarm->isVisible()) {
                shownIds << fmAlarm->shownLogId();
                shownUsers << fmAlarm->lbUser->text();
                shownPlaces << fmAlarm->lbReader->text();
                if (whileShown)
                    whileShown();
                fmAlarm->RzBitBtn1->click();
            }
        });
        timer.start(10);
    }
};
