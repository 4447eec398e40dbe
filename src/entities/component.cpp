/*
 * Describes table `component` to the database layer and converts its rows in both directions, by
 * column name. The reader and the change set must name the same columns as `kColumns`, so a new
 * column means a change in each of them. A separate serializer turns a row into JSON text for an
 * event, without touching the database.
 */
#include "entities/component.h"

#include "utils/database/row_read.h"

#include "support/json_writer.h"

namespace vemora {
namespace {

// The `true` marks `id` as the key, the same column that `component_primary_key_name` answers.
constexpr db::ColumnDef kColumns[] = {
    {"id", db::ColumnType::text, true},       {"component_code", db::ColumnType::text},
    {"component_name", db::ColumnType::text}, {"component_subtitle", db::ColumnType::text},
    {"component_type", db::ColumnType::text}, {"component_version", db::ColumnType::integer},
    {"component_data", db::ColumnType::text},
};

}  // namespace

const db::TableModel& component_model() {
  // Built on the first call and kept for the life of the program, so the reference stays valid and
  // every caller sees the same model. Initialization of a local static is thread-safe.
  static const db::TableModel model{"component", kColumns};
  return model;
}

std::string_view component_primary_key_name() { return "id"; }

Result<ComponentRow> read_component_row(const db::ResultRow& row) {
  ComponentRow out;
  std::string error;
  db::read_into(row, "id", out.id, error);
  db::read_into(row, "component_code", out.component_code, error);
  db::read_into(row, "component_name", out.component_name, error);
  db::read_into(row, "component_subtitle", out.component_subtitle, error);
  db::read_into(row, "component_type", out.component_type, error);
  db::read_into(row, "component_version", out.component_version, error);
  db::read_into(row, "component_data", out.component_data, error);
  // The reads above run to the end even after a failure; this single test then turns the collected
  // text into the error result.
  if (!error.empty()) return make_error(std::move(error));
  return out;
}

db::ChangeSet component_change_set(const ComponentRow& row) {
  db::ChangeSet changes(component_model());
  changes.unchanged("id", db::Value{row.id});
  changes.unchanged("component_code", db::Value{row.component_code});
  changes.unchanged("component_name", db::Value{row.component_name});
  changes.unchanged("component_subtitle", db::Value{row.component_subtitle});
  changes.unchanged("component_type", db::Value{row.component_type});
  changes.unchanged("component_version", db::Value{row.component_version});
  changes.unchanged("component_data", db::Value{row.component_data});
  return changes;
}

}  // namespace vemora

namespace vemora {

// `component_data` stays the stored text: the event carries it unparsed.
std::string serialize_component_row(const ComponentRow& row) {
  // The member order is spelled out by hand and follows `kColumns`; reordering the columns does
  // not reorder the JSON.
  JsonWriter w;
  w.begin_object();
  w.key("id").string(row.id);
  w.key("component_code").string(row.component_code);
  w.key("component_name").string(row.component_name);
  w.key("component_subtitle").string(row.component_subtitle);
  w.key("component_type").string(row.component_type);
  w.key("component_version").integer(row.component_version);
  // Written as a quoted string, unlike the `ComponentRecord` form in bridge/records.cpp, which
  // embeds the same kind of text as JSON. A stored `[1]` comes out here as `"[1]"`, so the
  // receiver has to parse it a second time. Empty text needs no special case, since it is a valid
  // empty string.
  w.key("component_data").string(row.component_data);
  w.end_object();
  return w.take();
}

}  // namespace vemora
