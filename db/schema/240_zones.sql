-- Zones (rooms) and the readers through which one enters and leaves them.
-- There is no placeholder zone 0: "the zone list is filled in" is tested by
-- the existence of any row, and the zone lists are not filtered on zone_id.

CREATE TABLE zones (
  zone_id       INTEGER NOT NULL,
  zone_name     VARCHAR(100),
  build_id      INTEGER DEFAULT 0 NOT NULL,
  notes         VARCHAR(255),
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_zones PRIMARY KEY (zone_id)
);
CREATE INDEX i_zones_build ON zones (build_id);

CREATE TABLE zone_readers_ent (
  zone_id       INTEGER NOT NULL,
  reader_enter  INTEGER NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_zone_readers_ent PRIMARY KEY (zone_id, reader_enter)
);
CREATE INDEX i_zone_readers_ent_reader ON zone_readers_ent (reader_enter);

CREATE TABLE zone_readers_exit (
  zone_id       INTEGER NOT NULL,
  reader_exit   INTEGER NOT NULL,
  date_record   TIMESTAMP DEFAULT CURRENT_TIMESTAMP,
  oper_id       INTEGER DEFAULT 0,
  CONSTRAINT pk_zone_readers_exit PRIMARY KEY (zone_id, reader_exit)
);
CREATE INDEX i_zone_readers_exit_reader ON zone_readers_exit (reader_exit);
