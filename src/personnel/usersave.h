#pragma once

#include "DetailRows.h"
#include "RowSnapshot.h"
#include "picturedata.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

namespace dbkit {
class DataSet;
}

// What the employee editor reads and writes, without a window: the users
// row, its picture row in the image store and its shift-schedule rows
// (user_exec).

// The users row as the editor shows it (0 for a list left on none; a date
// not given is null).
struct TUserValues {
    QString fam, name, sname;
    QString sex;
    QString passport, phone, address, notes, email;
    QVariant birthdate, firstDate;
    int firmId = 0, depId = 0, posId = 0;
    int sign = 0;
    int tabnum = 0; // null reads as 0
};

// An employee as the editor opens him, with the snapshot its save verifies.
struct TStoredUser {
    TUserValues values;
    int photoId = 0;
    dbkit::RowSnapshot row;
};
// Throws dbkit::DbError "Сотрудник не найден (id=N)" when there is none.
TStoredUser ReadUser(int userId);

// The next free personnel number (1 in an empty list).
int NextTabNum();
// Whether another person already has that personnel number.
bool TabNumTaken(int tabnum);
// Whether a person of exactly that surname, name and patronymic exists
// (employee or visitor).
bool PersonNameTaken(const QString& fam, const QString& name, const QString& sname);

// The picture row of an employee (:photo_id), cached until the save.
std::unique_ptr<dbkit::DataSet> NewUserPhotoSet();
// The schedule rows of an employee (:user_id) with the schedule's name,
// cached until the save.
std::unique_ptr<dbkit::DataSet> NewUserExecSet();
// The schedules an employee may follow: id and name, by name.
QList<QPair<int, QString>> ShiftSchedules();

// One save of the editor, in one transaction on DM->trWrite: the verified
// row and schedule rows (editing), a new picture, the users row, the
// schedule rows added, edited and removed. It either writes everything or
// nothing and throws (dbkit::RowChangedError when the row or its schedule
// rows changed on another workstation meanwhile).
struct TUserSave {
    bool editMode = false;
    int userId = 0;       // editing; receives the new id otherwise
    int photoId = 0;      // the picture referred to; receives the new one
    // New: the new picture waits in `photos`; FromStore: photoId is the
    // picture chosen.
    TPictureChange photoState = TPictureChange::Unchanged;
    dbkit::DataSet* photos = nullptr;
    dbkit::DataSet* execRows = nullptr;
    const dbkit::RowSnapshot* loaded = nullptr;
    const dbkit::DetailSnapshot* loadedExec = nullptr; // the schedule rows as read (UserExecRows)
    TUserValues values;
};
void SaveUser(TUserSave& save);
