#include "editrows.h"

const dbkit::RowColumns UserEditorRow("users", "user_id",
                                       {"user_fam", "user_name", "user_sname", "user_birthdate", "first_date", "sex",
                                        "passport", "phone", "address", "firm_id", "dep_id", "pos_id", "notes",
                                        "visitor", "sign", "email", "tabnum", "photo_id"});

const dbkit::DetailColumns UserExecRows("user_exec", "user_id", "user_exec_num",
                                        {"exec_id", "begin_exec", "begin_action"});

const QStringList VisitorEditorColumns = {
    "user_fam", "user_name", "user_sname", "passport", "firm_id", "dep_id", "notes", "visitor", "tabnum",
};

const QStringList TokenEditorColumns = {
    "notes", "token_type_id", "token_stat_id", "user_id", "profile_id", "beg_date", "end_date", "one_time", "legal",
};

const QStringList VisitorPassColumns = {
    "profile_id", "beg_date", "end_date", "one_time", "one_time_zone",
};
