-- The check value of a granted right. The constants are shared with the
-- program's own RightCode and with the period databases' triggers; rights
-- already stored count only under the constants that produced them.
-- right: 5 view (Utl05), 6 insert (Utl06), 7 delete (Utl07), 8 edit (Utl08).
CREATE OR REPLACE FUNCTION rightcode(system_code integer, user_code integer,
                                     menu_item integer, right_column integer)
RETURNS integer
LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
AS $$
    SELECT 61 * system_code + 1 * user_code + 37 * menu_item
         + CASE right_column WHEN 5 THEN 1009 WHEN 6 THEN 2003
                             WHEN 7 THEN 3001 WHEN 8 THEN 4007 END
$$;

-- Called after every connect of the program; the place for session settings
-- that an installation wants on every connection.
CREATE OR REPLACE PROCEDURE sql_config()
LANGUAGE plpgsql
AS $$
BEGIN
    NULL;
END
$$;
