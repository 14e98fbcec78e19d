-- Triggers of a privilege profile's flags and scopes (oper_func, oper_dep,
-- oper_readers).

SET TERM ^ ;

-- Whoever writes a profile's flags or scopes takes the profile's own row as
-- well. A save that judges an operator against a profile locks the rows of
-- the profiles it compares; a change of their flags or scopes on another
-- workstation then fails at once instead of slipping in between the
-- judgement and the commit, and one made first makes that save fail. The
-- row keeps its values: its stamp is the profile editor's to write.
CREATE OR ALTER TRIGGER oper_func_profile FOR oper_func
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  UPDATE oper_profiles p SET p.prof_name = p.prof_name WHERE p.prof_id IN (OLD.prof_id, NEW.prof_id);
END^

CREATE OR ALTER TRIGGER oper_dep_profile FOR oper_dep
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  UPDATE oper_profiles p SET p.prof_name = p.prof_name WHERE p.prof_id IN (OLD.prof_id, NEW.prof_id);
END^

CREATE OR ALTER TRIGGER oper_readers_profile FOR oper_readers
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
  UPDATE oper_profiles p SET p.prof_name = p.prof_name WHERE p.prof_id IN (OLD.prof_id, NEW.prof_id);
END^

SET TERM ; ^
