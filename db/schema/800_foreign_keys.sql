-- References the database enforces.
--
-- Only where every writer inserts the parent first and where deleting the
-- parent must take its detail rows along. Rows that merely point at another
-- row (a person's firm, an event's token ...) carry no constraint: when such a
-- parent goes, the reference is reset to 0, the "none" row, by the server-side
-- logic, and the journals keep their rows.

-- Privilege profiles own their function flags and scope rows.
ALTER TABLE oper_func ADD CONSTRAINT fk_oper_func_prof
  FOREIGN KEY (prof_id) REFERENCES oper_profiles (prof_id) ON DELETE CASCADE;
ALTER TABLE oper_func ADD CONSTRAINT fk_oper_func_func
  FOREIGN KEY (func_id) REFERENCES skud_func (func_id);
ALTER TABLE oper_dep ADD CONSTRAINT fk_oper_dep_prof
  FOREIGN KEY (prof_id) REFERENCES oper_profiles (prof_id) ON DELETE CASCADE;
ALTER TABLE oper_readers ADD CONSTRAINT fk_oper_readers_prof
  FOREIGN KEY (prof_id) REFERENCES oper_profiles (prof_id) ON DELETE CASCADE;
ALTER TABLE oper_redbutton ADD CONSTRAINT fk_oper_redbutton_oper
  FOREIGN KEY (oper_id) REFERENCES opers (oper_id) ON DELETE CASCADE;

-- An access profile owns its per-reader template; a zone its reader lists.
ALTER TABLE access_profiles ADD CONSTRAINT fk_access_profiles_profile
  FOREIGN KEY (profile_id) REFERENCES profiles (profile_id) ON DELETE CASCADE;
ALTER TABLE zone_readers_ent ADD CONSTRAINT fk_zone_readers_ent_zone
  FOREIGN KEY (zone_id) REFERENCES zones (zone_id) ON DELETE CASCADE;
ALTER TABLE zone_readers_exit ADD CONSTRAINT fk_zone_readers_exit_zone
  FOREIGN KEY (zone_id) REFERENCES zones (zone_id) ON DELETE CASCADE;

-- A line owns its live state; a controller its channels, loops, live state,
-- time-zone slots, slot masks and group memberships. Deleting a controller
-- therefore removes all of them in the same statement.
ALTER TABLE state_cl ADD CONSTRAINT fk_state_cl_client
  FOREIGN KEY (client_id) REFERENCES clients (client_id) ON DELETE CASCADE;
ALTER TABLE readers ADD CONSTRAINT fk_readers_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;
ALTER TABLE devices ADD CONSTRAINT fk_devices_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;
ALTER TABLE state_c ADD CONSTRAINT fk_state_c_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;
ALTER TABLE state_r ADD CONSTRAINT fk_state_r_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;
ALTER TABLE state_d ADD CONSTRAINT fk_state_d_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;
ALTER TABLE sched_flags ADD CONSTRAINT fk_sched_flags_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;
ALTER TABLE sched_mask ADD CONSTRAINT fk_sched_mask_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;
ALTER TABLE ctrl_gr_list ADD CONSTRAINT fk_ctrl_gr_list_group
  FOREIGN KEY (ctrlgr_id) REFERENCES ctrl_groups (ctrlgr_id) ON DELETE CASCADE;
ALTER TABLE ctrl_gr_list ADD CONSTRAINT fk_ctrl_gr_list_ctrl
  FOREIGN KEY (ctrl_id) REFERENCES controllers (ctrl_id) ON DELETE CASCADE;

-- An indication profile owns its output and pattern rows.
ALTER TABLE leds_param ADD CONSTRAINT fk_leds_param_led
  FOREIGN KEY (led_id) REFERENCES leds_display (led_id) ON DELETE CASCADE;
ALTER TABLE leds_custom ADD CONSTRAINT fk_leds_custom_led
  FOREIGN KEY (led_id) REFERENCES leds_display (led_id) ON DELETE CASCADE;

-- A programmable reaction owns its actions. Without ON UPDATE, a save that
-- would move another reaction's actions to a new id fails instead of
-- orphaning them.
ALTER TABLE user_actions_dest ADD CONSTRAINT fk_user_actions_dest_action
  FOREIGN KEY (action_id) REFERENCES user_actions (action_id) ON DELETE CASCADE;

-- A shift schedule owns its days; a shift in use by a schedule day cannot be
-- deleted.
ALTER TABLE wm_days ADD CONSTRAINT fk_wm_days_exec
  FOREIGN KEY (exec_id) REFERENCES workmask (exec_id) ON DELETE CASCADE;
ALTER TABLE wm_days ADD CONSTRAINT fk_wm_days_day
  FOREIGN KEY (day_id) REFERENCES workdays (day_id);
