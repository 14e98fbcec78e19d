#include "profilelogic.h"
#include "savekit.h"


#include "commandqueue.h"
#include "editrows.h"
#include "fmDM.h"
#include "session.h"

using dbkit::DataSet;
using dbkit::Params;

std::unique_ptr<DataSet> NewProfileGrid()
{
    auto grid = std::make_unique<DataSet>(DM->IBDB, DM->trRead);
    grid->setCachedUpdates(true);
    grid->setUpdateTransaction(&DM->trWrite);
    return grid;
}

void LoadProfileRows(DataSet& grid, int profileId)
{
    grid.close();
    grid.setSelectSql(ProfileRightsFuncSql(profileId));
    grid.open();
}

static void openEmpty(DataSet& grid)
{
    grid.close();
    grid.setSelectSql(EmptyRightsRowsSql(TRightsLayout::ZoneRow, true));
    grid.open();
}

void LoadNewProfileRows(DataSet& grid, int newId)
{
    openEmpty(grid);
    AddDefaultRightsRows(grid, TRightsLayout::ZoneRow, "profile_id", newId);
}

void LoadCloneRows(DataSet& grid, int sourceId, int newId)
{
    openEmpty(grid);
    dbkit::Query& q = DM->quTOuterRead;
    q.close();
    q.setSql(ProfileRightsFuncSql(sourceId));
    static const char* copied[] = {"reader_id", "ctrl_id",       "description", "access_flag", "apb_flag",
                                   "exec_id",   "begin_exec",    "state_id",    "schedule_flag", "ctrl_name",
                                   "mask_name", "mask_flag",     "sched_id",    "ohr_flag",    "modes",
                                   "zone_num",  "ctrl_gr"};
    for (q.open(); !q.eof(); q.next()) {
        const int row = grid.appendRow();
        for (const char* f : copied)
            grid.setValue(row, f, q.value(f));
        grid.setValue(row, "profile_id", newId);
        grid.setValue(row, "oper_id", CurOperId);
    }
    q.close();
    grid.first();
}

dbkit::DetailSnapshot ReadProfileRights(int profileId)
{
    return ProfileRightsRows.read(DM->IBDB, DM->trRead, profileId, RightsRowsScope());
}

int ProfileTokenCount(int profileId)
{
    dbkit::Transaction& tr = DM->trWrite.isActive() ? DM->trWrite : DM->trRead;
    Params p;
    p.set("id", profileId);
    return dbkit::selectValue(DM->IBDB, tr, "select count(token_id)  from tokens where profile_id=:id", p).toInt();
}

namespace {

// The tokens carrying the profile, as tr sees them.
QList<int> profileTokens(dbkit::Transaction& tr, int profileId)
{
    QList<int> tokens;
    dbkit::Query q(DM->IBDB, tr);
    q.setSql("select token_id from tokens where profile_id=:id and token_id>0 order by token_id");
    q.setParam("id", profileId);
    for (q.open(); !q.eof(); q.next())
        tokens << q.value(0).toInt();
    return tokens;
}

} // namespace

bool SaveProfile(const TProfileSave& s, DataSet& grid, const std::function<bool(int)>& confirm,
                 const std::function<void(int, int)>& progress)
{
    const std::vector<TRightsWrite> writes = RightsRowsToWrite(grid, TRightsLayout::ZoneRow);
    // Asked before a row is written: the profile and its tokens' rights
    // would stay locked against every other workstation while the box is
    // open.
    if (!writes.empty() && confirm) {
        const int tokens = int(profileTokens(DM->trRead, s.profileId).size());
        if (tokens > 0 && !confirm(tokens))
            return false;
    }
    dbkit::Database& db = DM->IBDB;
    dbkit::Transaction& tr = DM->trWrite;
    dbkit::TransactionGuard guard(tr);
    Params p;
    p.set("profile_id", s.profileId);
    p.set("profile_name", s.name);
    p.set("notes", s.notes.isEmpty() ? QString(" ") : s.notes);
    p.set("oper_id", s.operId);
    if (s.isNew)
        dbkit::execSql(db, tr, "insert into profiles values (:profile_id, :profile_name, :notes, current_timestamp, :oper_id)",
                       p);
    else { // a profile deleted at another workstation meanwhile is not brought back through its rights
        s.loaded.verify(db, tr);
        // Rows are written by reader, and carried over to the tokens: a row
        // changed elsewhere meanwhile (not every writer stamps the profile)
        // would be put back to what this grid shows.
        s.loadedRights.verify(db, tr);
        ExpectRowsAffected(dbkit::execSql(db, tr,
                                          "update profiles set profile_name=:profile_name, notes=:notes, "
                                          "date_record=current_timestamp, oper_id=:oper_id where profile_id=:profile_id",
                                          p));
    }
    for (const TRightsWrite& w : writes) {
        const Params r = RightsWriteParams(w, "old_profile_id", s.profileId);
        dbkit::execSql(db, tr,
                       "update or insert into access_profiles (reader_id, profile_id, access_flag,  schedule_flag, "
                       "apb_flag, exec_id, begin_exec, date_record,\n"
                       "oper_id, ohr_flag, modes) values (:old_reader_id, :old_profile_id, :new_access_flag,  "
                       ":new_schedule_flag, :new_apb_flag, :new_exec_id, :new_begin_exec, \n"
                       "current_timestamp, :new_oper_id, :new_ohr_flag, :new_modes) matching (reader_id, profile_id)",
                       r);
        if (w.isNew)
            continue;
        // The tokens' rows are marked pending so that the controllers get
        // the new values. Written as a merge from the profile's tokens: the
        // update "where reader_id=... and token_id in (select token_id from
        // tokens where profile_id=...)" read the channel's row of every token
        // of the installation to test each against the profile.
        dbkit::execSql(db, tr,
                       "merge into access_rights a using (select token_id from tokens where profile_id=:old_profile_id) t "
                       "on a.reader_id=:old_reader_id and a.token_id=t.token_id "
                       "when matched then update set access_flag=:new_access_flag, schedule_flag=:new_schedule_flag, "
                       "apb_flag=:new_apb_flag, modes=:new_modes, ohr_flag=:new_ohr_flag,"
                       "exec_id=:new_exec_id, begin_exec=:new_begin_exec,"
                       "date_record=current_timestamp, oper_id=:new_oper_id, flag='Y'",
                       r);
    }
    if (!writes.empty()) {
        // The tokens as they are now: one given the profile since the
        // question got its rights above and gets its commands too.
        const QList<int> tokens = profileTokens(tr, s.profileId);
        if (!tokens.isEmpty()) {
            dbkit::Query put(db, tr);
            put.setSql("execute procedure put_token_commands (:token_id)");
            for (int i = 0; i < tokens.size(); ++i) {
                put.setParam("token_id", tokens[i]);
                put.exec();
                if (progress)
                    progress(i + 1, int(tokens.size()));
            }
            NotifyCommandServer();
        }
    }
    guard.commit();
    grid.commitUpdates();
    return true;
}

void DeleteProfile(int profileId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    Params p;
    p.set("session_id", CurSessionId);
    p.set("oper_id", CurOperId);
    p.set("id", profileId);
    dbkit::execSql(DM->IBDB, DM->trWrite,
                   "insert into control_commands ( command_id, ctrl_id, m_command, command_code,  command_data, "
                   "command_time, response_time, response_time_ms, response_data, flag, session_id,  oper_id , "
                   "client_ip )  select gen_id(command_id_gen, 1), 0, 'Y', 34, t.token_code_number, "
                   "current_timestamp,  null, 0, null, 'Y', :session_id, :oper_id, 0  from tokens t where "
                   "t.profile_id=:id",
                   p);
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from profiles where profile_id=:id", p));
    guard.commit();
}
