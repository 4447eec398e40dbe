/*
 * Checks the database version and then migrates the columns of each table model in turn, all on
 * one connection, and answers null when every step succeeded. A version mismatch is only printed
 * and does not stop the migration; the first error ends it.
 */
#include "utils/database/migrate_command.h"

#include "entities/models.h"
#include "support/log.h"
#include "utils/database/db_version.h"
#include "utils/database/get_db.h"
#include "utils/database/schema.h"

namespace vemora::commands {

CommandOutcome migrate_database(CommandContext&, const Args&) {
  auto connection = get_db();
  if (!connection) return make_error(connection.error());
  print_line("开始数据库迁移...");
  auto same = db::check_db_version(*connection);
  if (!same) return make_error(same.error());
  print_line(std::string("数据库版本检查完成，版本相同: ") + (*same ? "true" : "false"));
  for (const db::TableModel& model : table_models()) {
    print_line("迁移 " + std::string(model.name) + " 表...");
    if (auto migrated = db::migrate_table_columns(*connection, model); !migrated) return make_error(migrated.error());
  }
  print_line("数据库迁移完成！");
  return reply_null();
}

}  // namespace vemora::commands
