#pragma once

// Everything a caller needs of the database access library.
#include "DataSet.h"
#include "DataSetModel.h"
#include "Database.h"
#include "Error.h"
#include "EventAlerter.h"
#include "Params.h"
#include "Query.h"
#include "RowSnapshot.h"
#include "Script.h"
#include "Sql.h"
#include "Transaction.h"

namespace dbkit {
void initClient(const QString& programDir);
}
