#pragma once

#include <QByteArray>

class QObject;
namespace dbkit {
class DataSet;
}

// Pictures loaded from files must not be larger than this.
constexpr qint64 MaxPhotoFileSize = 500000;

// What became of an editor's picture since the editor read it (employees,
// firms, controllers). The save decides by it what it writes of the picture.
enum class TPictureChange {
    Unchanged = 0,
    // A new picture waits in the editor's cached picture row (or, for a
    // controller, in its values); the save stores it and refers to it.
    New = 1,
    // A mark a capture leaves as it is: the picture changes, the mark does
    // not (no editor sets it now).
    Kept = 2,
    // The owner refers to no picture any more (photo_id 0); the picture
    // itself stays in the store.
    Removed = 3,
    // A picture of the store was chosen: the owner refers to it, no copy.
    FromStore = 10,
};

// Writes a new picture row in trWrite and commits it, or, inside a save that
// guards trWrite, leaves it to that save's commit; returns its id.
int InsertPhoto(const QByteArray& bytes);

// The picture of a list's current row (its photo_id), read for that row only
// and again whenever the list moves to another row.
dbkit::DataSet* NewRowPicture(dbkit::DataSet* list, QObject* parent);
// Reads row `row` of the list again after its editor closed, and the
// picture with it when it is the row shown: a picture saved in the editor
// shows at once.
void ReReadRowAndPicture(dbkit::DataSet* list, int row, dbkit::DataSet* picture);
