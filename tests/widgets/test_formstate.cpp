/*
 * Checks how TFormState carries a widget's place through an ini file: closing the widget writes
 * its section, and constructing a new state on the same section applies what was written. Each
 * test removes its own ini file first, so nothing left from before can satisfy it.
 */
#include "FormState.h"
#include "IniFile.h"
#include "TestDb.h"

#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

TEST(FormState, APlaceSavedOnCloseComesBackAndSharedSectionsShareIt)
{
    const QString path = testTempDir() + "/formstate.ini";
    QFile::remove(path);
    IniFile ini(path);
    ini.writeString("access", "host", "db1");
    {
        QWidget w;
        TFormState state(&w, &ini, "formstate_users");
        w.move(40, 50);
        w.resize(300, 200);
        w.show();
        w.close();
    }
    // Each fallback here is the opposite of the expected value, so a key that was never written
    // fails the check.
    EXPECT_TRUE(ini.readBool("formstate_users", "Saved", false));
    EXPECT_FALSE(ini.readBool("formstate_users", "Maximized", true));
    EXPECT_EQ(ini.readInteger("formstate_users", "Right", 0) - ini.readInteger("formstate_users", "Left", 0), 300);
    EXPECT_EQ(ini.readInteger("formstate_users", "Bottom", 0) - ini.readInteger("formstate_users", "Top", 0), 200);
    EXPECT_EQ(ini.readString("access", "host"), "db1") << "other sections untouched";

    // Another form of the same section opens where the first one closed.
    QWidget other;
    // A size unlike the saved one, so that 300 x 200 can only come from the constructor's restore.
    other.resize(100, 100);
    TFormState state(&other, &ini, "formstate_users");
    EXPECT_EQ(other.size(), QSize(300, 200));
}

TEST(FormState, NothingSavedOrNonsenseLeavesTheDesignedPlace)
{
    const QString path = testTempDir() + "/formstate2.ini";
    QFile::remove(path);
    IniFile ini(path);
    QWidget w;
    w.resize(320, 240);
    TFormState none(&w, &ini, "formstate_ctrl");
    EXPECT_EQ(w.size(), QSize(320, 240));
    ini.writeBool("formstate_ctrl", "Saved", true);
    ini.writeInteger("formstate_ctrl", "Left", 500);
    ini.writeInteger("formstate_ctrl", "Right", 100); // a right edge left of the left one
    // Left 500 and Right 100 would make a width of -400, so the saved place is ignored as a whole.
    none.RestoreState();
    EXPECT_EQ(w.size(), QSize(320, 240));
}

TEST(FormState, AnMdiFrameKeepsItsPlaceInsideTheArea)
{
    const QString path = testTempDir() + "/formstate3.ini";
    QFile::remove(path);
    IniFile ini(path);
    QWidget area;
    area.resize(800, 600);
    {
        auto* frame = new QWidget(&area);
        TFormState state(frame, &ini, "formstate_proff");
        frame->setGeometry(120, 80, 400, 300);
        // The frame belongs to the area and outlives this block; only its state object goes here.
        frame->close();
    }
    auto* again = new QWidget(&area);
    TFormState state(again, &ini, "formstate_proff");
    EXPECT_EQ(again->geometry(), QRect(120, 80, 400, 300));
}
