/*
 * Checks that the set is open before asking for its position or field.
 */
#include "currentrow.h"

#include "DataSet.h"

int CurrentRowId(const dbkit::DataSet* ds, const QString& column)
{
    return ds->isOpen() && !ds->eof() ? ds->field(column).toInt() : 0;
}
