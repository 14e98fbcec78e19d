/*
 * Holds the constant descriptions of which tables, keys and columns are read, compared and written
 * for users, visitors, tokens and access rights.
 */
#include "editrows.h"

const dbkit::RowColumns UserEditorRow("users", "user_id",
                                       {"user_fam", "user_name", "user_sname", "user_birthdate", "first_date", "sex",
                                        "passport", "phone", "address", "firm_id", "dep_id", "pos_id", "notes",
                                        "visitor", "sign", "email", "tabnum", "photo_id"});

// One user has several rows here, told apart by user_exec_num.
const dbkit::DetailColumns UserExecRows("user_exec", "user_id", "user_exec_num",
                                        {"exec_id", "begin_exec", "begin_action"});

const QStringList VisitorEditorColumns = {
    "user_fam", "user_name", "user_sname", "passport", "firm_id", "dep_id", "notes", "visitor", "tabnum",
};

const QStringList TokenEditorColumns = {
    "notes", "token_type_id", "token_stat_id", "user_id", "profile_id", "beg_date", "end_date", "one_time", "legal",
};

// Adds date_record to the edited columns. TokenEditorColumns must stay defined above, since
// constants in one source file are initialised in order.
const QStringList TokenEditorGuard = TokenEditorColumns + QStringList{"date_record"};

static const QStringList RightsGridColumns = {"access_flag", "schedule_flag", "apb_flag", "exec_id",
                                              "begin_exec",  "ohr_flag",      "modes"};

// Tokens and profiles share one column list, so a column added to it must exist in both tables.
const dbkit::DetailColumns TokenRightsRows("access_rights", "token_id", "reader_id", RightsGridColumns);

const dbkit::DetailColumns ProfileRightsRows("access_profiles", "profile_id", "reader_id", RightsGridColumns);

const QStringList VisitorPassColumns = {
    "profile_id", "beg_date", "end_date", "one_time", "one_time_zone",
};
