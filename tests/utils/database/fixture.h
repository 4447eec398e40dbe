// The one fixture builder of the database tests: tables written by plain
// SQL in an older or broken shape, with their rows, in the test's own
// "Store.dat" (see temp_data_home.h).
#pragma once

#include <string>
#include <vector>

#include "utils/database/temp_data_home.h"

namespace vemora::test {

struct FixtureTable {
  std::string name;
  std::string columns;            // the column definitions, as in CREATE TABLE name (...)
  std::vector<std::string> rows;  // each "(v1, v2, ...)"
};

inline void build_fixture(const std::vector<FixtureTable>& tables) {
  db::Connection connection = open_store();
  for (const FixtureTable& t : tables) {
    run_sql(connection, "CREATE TABLE \"" + t.name + "\" (" + t.columns + ")");
    for (const std::string& row : t.rows) run_sql(connection, "INSERT INTO \"" + t.name + "\" VALUES " + row);
  }
}

// An older `download` table: 13 of the 16 columns (no install_program,
// need_launch, completed_at), two rows.
inline FixtureTable old_download_table() {
  return {"download",
          "app_id integer NOT NULL PRIMARY KEY AUTOINCREMENT, app_name text NOT NULL, description text NOT NULL, "
          "icon text NOT NULL, size integer NOT NULL, version_name text NOT NULL, app_url text NOT NULL, "
          "status integer NOT NULL, error text NOT NULL, local_path text NOT NULL, install_param text NOT NULL, "
          "install_status integer NOT NULL, created_at integer NOT NULL",
          {"(7, 'O''Brien', 'd', 'i', -3, '1.0', 'http://h/a.exe', 1, '', '/t/a.exe.tmp', '/S', 1, 100)",
           "(0, 'zero', '', '', 0, '', '', 3, 'e', '', '', 2, 50)"}};
}

}  // namespace vemora::test
