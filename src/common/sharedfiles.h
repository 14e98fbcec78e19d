#pragma once

#include <QFileDevice>
#include <QString>

// Files that several operators of one machine write in turn: settings.ini,
// sview.ini, the machine store. The setup gives them to the installation's
// group in a folder that hands its group down (setgid), each readable and
// writable by the group and by nobody else. Every writer replaces such a
// file whole (a temporary file renamed over it), so the new file must take
// the old one's group and group bits again.

// The permissions for the file that replaces file: read and write for the
// owner, the group's bits as the old file had them, nothing for others. A
// file that is not there yet gets forNew without its bits for others; in a
// setgid folder it is shared with the folder's group (read and write).
QFileDevice::Permissions ReplacementPermissions(const QString& file, QFileDevice::Permissions forNew);

// Gives the open file fd the group of file when file exists with another
// group. A writer who is not in that group cannot, and the file then keeps
// the writer's group; false in that case.
bool KeepGroupOf(int fd, const QString& file);
// The same for a file already in place, by its path: group is the group id
// the file had before (-1: nothing to do).
bool RestoreGroup(const QString& file, int group);
// The group id of file, or -1 when it is not there.
int GroupOf(const QString& file);
