-- The seed of the local database "pluviDB.sqlite" (schema version 12). The build runs this
-- script, then weather-texts.sql and country-regions.sql (made by tools/seedgen), through
-- tools/makeseed, and puts the result in OmbreloBaseResources.bundle. Times are seconds since
-- 1970 stored as real numbers.

-- The app replaces a local database whose first row here is not "12".
CREATE TABLE t_version (version TEXT NOT NULL);
INSERT INTO t_version (version) VALUES ('12');

-- Weather texts by mapping id (language base 2900..2986, +1 at night), cloud cover n in
-- octas (9: sky obscured) and present-weather code ww; the text is the fourth column.
CREATE TABLE t_list_mapping (
    id_map INTEGER NOT NULL,
    n INTEGER NOT NULL,
    ww INTEGER NOT NULL,
    text TEXT,
    PRIMARY KEY (id_map, n, ww)
) WITHOUT ROWID;

-- The satellite area ("au", "eu", "na", "sa", "af", "as") of a country, by the country id
-- that the weather services use (the international calling code, 49 for Germany).
CREATE TABLE t_list_country_to_region (
    id_country INTEGER PRIMARY KEY,
    regionname TEXT
);

-- Weather-map pictures: one row per picture of a kind, area and time for the country the
-- list was loaded for (0 for the satellite areas); a newer row of the same picture replaces
-- the older one.
CREATE TABLE t_data_pics (
    dtg REAL NOT NULL,
    area TEXT NOT NULL,
    type TEXT NOT NULL,
    baseurl TEXT,
    filename TEXT,
    loadedWithCountry INTEGER NOT NULL DEFAULT 0,
    insertdtg REAL,
    PRIMARY KEY (dtg, area, type, loadedWithCountry)
);
CREATE INDEX t_data_pics_country ON t_data_pics (loadedWithCountry, type, dtg);

-- Weather of a location by its uid: the latest observations, forecast days and hours. DTG is
-- the valid time, insertdtg the time the row was written; the missing value is -9999.
CREATE TABLE t_data_obs (
    uid INTEGER NOT NULL,
    DTG REAL NOT NULL,
    insertdtg REAL,
    tt REAL, td REAL, ff REAL, ffg REAL, dd REAL, ppp REAL,
    rrr REAL, rrrh REAL, n INTEGER, ww INTEGER, symbol INTEGER,
    PRIMARY KEY (uid, DTG)
);
CREATE TABLE t_data_day (
    uid INTEGER NOT NULL,
    DTG REAL NOT NULL,
    insertdtg REAL,
    tx REAL, tn REAL, ff REAL, ffg REAL, dd REAL, rrr REAL, prrr REAL,
    n INTEGER, ww INTEGER, symbol INTEGER, sun REAL, uvi REAL, uvic INTEGER,
    ff_n REAL, ffg_n REAL, dd_n REAL, rrr_n REAL, prrr_n REAL,
    n_n INTEGER, ww_n INTEGER, symbol_n INTEGER,
    PRIMARY KEY (uid, DTG)
);
CREATE TABLE t_data_hour (
    uid INTEGER NOT NULL,
    DTG REAL NOT NULL,
    insertdtg REAL,
    tt REAL, td REAL, ff REAL, ffg REAL, dd REAL, ppp REAL, rrr REAL, prrr REAL,
    n INTEGER, ww INTEGER, symbol INTEGER, sun REAL, interval REAL,
    PRIMARY KEY (uid, DTG)
);
