#pragma once

#include <QString>

namespace dbkit {
class DataSet;
}

// The id in `column` of the row a list stands on; 0 when the list is closed
// or stands on no row.
int CurrentRowId(const dbkit::DataSet* ds, const QString& column);
