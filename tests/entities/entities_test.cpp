/*
 * Checks the row types of five tables and the queries built on them. The strict-read test feeds
 * each row reader literal SELECT results and needs no tables. The StoreTest cases create the
 * tables from the same list of models and then write and read through the store functions. The
 * remaining tests pin the generated SQL, the key names and column counts, and the JSON text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "entities/app.h"
#include "entities/component.h"
#include "entities/download.h"
#include "entities/download_store.h"
#include "entities/setting.h"
#include "entities/update.h"
#include "entities/update_store.h"
#include "utils/database/temp_data_home.h"

namespace vemora {
namespace {

using test::open_store;
using test::run_sql;
using test::TempDataHome;

// Hides the row type behind plain functions, so one loop can cover tables whose rows are different
// C++ types.
struct ModelCase {
  const char* table;
  std::function<const db::TableModel&()> model;
  std::function<std::string(const db::ResultRow&)> read;  // empty when the row reads
};

template <typename Row>
ModelCase model_case(const char* table) {
  // The explicit return type keeps this a reference. Without it the lambda would return a copy,
  // and the reference handed out by `std::function` would dangle.
  return {table, []() -> const db::TableModel& { return db::Entity<Row>::model(); },
          [](const db::ResultRow& r) {
            auto row = db::Entity<Row>::read(r);
            return row ? std::string() : row.error();
          }};
}

std::vector<ModelCase> models() {
  return {model_case<AppRow>("app"), model_case<ComponentRow>("component"), model_case<DownloadRow>("download"),
          model_case<SettingRow>("setting"), model_case<UpdateRow>("update")};
}

// A SELECT of literal cells named like the model's columns; `broken`
// replaces one column's cell (or drops it when empty).
std::string literal_select(const db::TableModel& model, std::string_view broken, std::string_view cell) {
  // For the setting table with nothing broken the cells are 7, 'x', 7, 7. An empty `broken`
  // matches no column, which gives a row that should read.
  std::string sql = "SELECT ";
  bool first = true;
  for (const db::ColumnDef& c : model.columns) {
    std::string value = c.type == db::ColumnType::integer ? "7" : "'x'";
    if (c.name == broken) {
      // Skips before the separator is written, so dropping the first column leaves no stray comma
      // at the front.
      if (cell.empty()) continue;
      value = cell;
    }
    if (!first) sql += ", ";
    first = false;
    sql += value + " AS " + db::quote_identifier(c.name);
  }
  return sql;
}

// Each column in turn is given NULL, left out, given the other storage class and given a real
// number, while the other cells stay good. The reader must then name exactly that column and the
// reason.
TEST(StrictReads, EveryColumnOfEveryTableNamesItsFailure) {
  TempDataHome home;
  auto connection = open_store();
  for (const ModelCase& m : models()) {
    const db::TableModel& model = m.model();
    // The untouched row has to read first; otherwise a later failure could not be blamed on the
    // one cell that was changed.
    auto whole = connection.query(literal_select(model, "", ""));
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(m.read(whole->front()), "") << m.table;
    for (const db::ColumnDef& c : model.columns) {
      // SQLite types each value and not the column of a literal SELECT, so '7' arrives as text.
      // The reader must refuse it and not convert it to 7.
      const std::string wrong_class = c.type == db::ColumnType::integer ? "'7'" : "7";
      struct Bad {
        std::string cell;
        std::string reason;
      };
      const Bad cases[] = {
          {"NULL", "NULL"},
          {"", "not in the result"},
          {wrong_class,
           c.type == db::ColumnType::integer ? "holds text, expected integer" : "holds integer, expected text"},
          {"1.5", c.type == db::ColumnType::integer ? "holds real, expected integer" : "holds real, expected text"}};
      for (const Bad& bad : cases) {
        auto rows = connection.query(literal_select(model, c.name, bad.cell));
        ASSERT_TRUE(rows.ok()) << rows.error();
        EXPECT_EQ(m.read(rows->front()), "cannot read column `" + std::string(c.name) + "`: " + bad.reason)
            << m.table << "." << c.name << " with " << bad.cell;
      }
    }
  }
}

TEST(Models, CreateStatementsFollowTheModels) {
  EXPECT_EQ(db::table_create_statement(setting_model()),
            "CREATE TABLE \"setting\" (\"id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"download_path\" text NOT "
            "NULL, \"speed_limit\" integer NOT NULL, \"speed_limit_value\" integer NOT NULL)");
  // An integer key gets AUTOINCREMENT, while the text key of the update table below does not.
  EXPECT_EQ(db::column_definition(download_model().columns[0]),
            "\"app_id\" integer NOT NULL PRIMARY KEY AUTOINCREMENT");
  EXPECT_EQ(db::column_definition(update_model().columns[0]), "\"name\" text NOT NULL PRIMARY KEY");
  // Pairs each table's key name with its number of columns. Adding or removing a column means
  // changing the expected count as well.
  const std::pair<std::string_view, std::size_t> shapes[] = {
      {app_primary_key_name(), app_model().columns.size()},
      {component_primary_key_name(), component_model().columns.size()},
      {download_primary_key_name(), download_model().columns.size()},
      {setting_primary_key_name(), setting_model().columns.size()},
      {update_primary_key_name(), update_model().columns.size()}};
  const std::pair<std::string_view, std::size_t> expected[] = {
      {"app_id", 3}, {"id", 7}, {"app_id", 18}, {"id", 4}, {"name", 10}};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(shapes[i], expected[i]);
}

// The name holds both kinds of quote and a piece of SQL, and the path holds backslashes. They come
// back unchanged only if values are passed as data and not pasted into the statement. Fields not
// set here keep the defaults of `DownloadRow`.
DownloadRow sample_download(std::int64_t id, std::int64_t status, std::int64_t created_at) {
  DownloadRow row;
  row.app_id = id;
  row.app_name = "O'Brien \"tools\"; DROP TABLE download; --";
  row.size = -5;
  row.status = status;
  row.created_at = created_at;
  row.local_path = "C:\\d\\a.exe.tmp";
  return row;
}

// Gives each test an open connection with the five tables created from their models.
class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    connection_.emplace(open_store());
    for (const ModelCase& m : models()) run_sql(*connection_, db::table_create_statement(m.model()));
  }
  // Declared before the connection, so it is built first and destroyed last: the connection closes
  // while the home still exists.
  TempDataHome home_;
  std::optional<db::Connection> connection_;
  db::Connection& c() { return *connection_; }
};

// The values include a negative key, a time too large for 32 bits and text with quotes, and whole
// rows are compared, so a swapped or shortened column shows.
TEST_F(StoreTest, RowsComeBackWithEveryValue) {
  const AppRow app{-9, "{\"a\":'1'}", 1700000000000};
  const ComponentRow component{"abc", "Code", "Name", "Sub", "Type", 3, "[]"};
  const DownloadRow download = sample_download(42, 2, 10);
  const SettingRow setting{1, "/home/u/Downloads", 1, 512};
  const UpdateRow update{"Prog 'x'", "d", "4.5", "1.0", "2.0", 7, 1024, 99, "k", 1};
  ASSERT_TRUE(db::insert(c(), app).ok());
  ASSERT_TRUE(db::insert(c(), component).ok());
  ASSERT_TRUE(insert_download(c(), download).ok());
  ASSERT_TRUE(db::insert(c(), setting).ok());
  ASSERT_TRUE(insert_updates(c(), std::vector<UpdateRow>{update}).ok());
  EXPECT_EQ(*db::select_by_key<AppRow>(c(), db::Value{std::int64_t{-9}}).value(), app);
  EXPECT_EQ(*db::select_by_key<ComponentRow>(c(), db::Value{std::string("abc")}).value(), component);
  EXPECT_EQ(*find_download(c(), 42).value(), download);  // the auto-increment key keeps 42
  EXPECT_EQ(*db::select_first<SettingRow>(c()).value(), setting);
  EXPECT_EQ(all_updates(c()).value(), std::vector<UpdateRow>{update});
  // A key that is not there is a successful read holding no row, not an error.
  EXPECT_FALSE(db::select_by_key<AppRow>(c(), db::Value{std::int64_t{1}}).value().has_value());
}

// Both writes use key 5. One row is left, with the text and the time of the second write.
TEST_F(StoreTest, UpsertReplacesTheWholeRow) {
  ASSERT_TRUE(db::upsert(c(), AppRow{5, "old", 1}).ok());
  ASSERT_TRUE(db::upsert(c(), AppRow{5, "new", 2}).ok());
  EXPECT_EQ(db::select_rows<AppRow>(c()).value(), (std::vector<AppRow>{{5, "new", 2}}));
}

TEST_F(StoreTest, UpdateWritesOnlyTheSetColumnsAndNeedsItsRow) {
  ASSERT_TRUE(insert_download(c(), sample_download(1, 0, 5)).ok());
  // The change set starts as a copy of the stored row, key included; the key selects the row to
  // update.
  db::ChangeSet changes = copy_download_row(sample_download(1, 0, 5));
  changes.set("status", 3).set("error", "");
  // The clone is independent: pointing it at id 2, which has no row, leaves `changes` aimed at id
  // 1.
  db::ChangeSet missing = clone_download_row(changes);
  missing.unchanged("app_id", db::Value{std::int64_t{2}});
  auto updated = update_download(c(), changes);
  ASSERT_TRUE(updated.ok()) << updated.error();
  EXPECT_EQ(updated->status, 3);
  EXPECT_EQ(updated->app_name, sample_download(1, 0, 5).app_name);
  // An update that matches no row is reported as an error and does not pass as a silent success.
  auto none = update_download(c(), missing);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "no record was updated");
}

// Column names cannot be bound as values, so a name has to be matched against the model before it
// goes into a statement. The error text shows that this check stopped the insert.
TEST_F(StoreTest, AnUnknownColumnNeverReachesSql) {
  db::ChangeSet changes = copy_download_row(sample_download(1, 0, 5));
  changes.set("status; DROP TABLE download", 1);
  auto inserted = insert_row(c(), changes);
  ASSERT_FALSE(inserted.ok());
  EXPECT_EQ(inserted.error(), "no column `status; DROP TABLE download` in table `download`");
}

TEST_F(StoreTest, DownloadQueriesAndStartUpResets) {
  // Rows 1 to 6 take these in order, with creation times 0, 1, 2, 0, 1, 2. Newest first is
  // therefore 3, 6, then 2, 5, then 1, 4, with equal times in id order. Only row 4 has install
  // status 1.
  const std::int64_t statuses[] = {0, 1, 2, 3, 5, 2};
  for (std::int64_t i = 0; i < 6; ++i) {
    DownloadRow row = sample_download(i + 1, statuses[i], i % 3);
    row.install_status = i == 3 ? 1 : 2;
    ASSERT_TRUE(insert_download(c(), row).ok());
  }
  auto ids = [](const Result<std::vector<DownloadRow>>& rows) {
    std::vector<std::int64_t> out;
    for (const DownloadRow& r : rows.value()) out.push_back(r.app_id);
    return out;
  };
  EXPECT_EQ(ids(queued_or_running_downloads(c())), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(ids(paused_downloads_newest_first(c())), (std::vector<std::int64_t>{3, 6}));
  EXPECT_EQ(ids(downloads_newest_first(c())), (std::vector<std::int64_t>{3, 6, 2, 5, 1, 4}));
  // All ids are passed to both resets, so the stored status decides which rows change: rows 1 and
  // 2 go from 0 and 1 to 2, and row 4's install status goes from 1 to 0.
  const std::int64_t every[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ids(installing_downloads(c())), (std::vector<std::int64_t>{4}));
  ASSERT_TRUE(pause_interrupted_downloads(c(), every).ok());
  ASSERT_TRUE(reset_interrupted_installs(c(), every).ok());
  std::vector<std::pair<std::int64_t, std::int64_t>> after;
  // Kept in a variable so that the rows stay alive through the loop.
  const auto stored = all_downloads(c());
  for (const DownloadRow& r : stored.value()) after.emplace_back(r.status, r.install_status);
  EXPECT_EQ(after,
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2}, {2, 2}, {2, 2}, {3, 0}, {5, 2}, {2, 2}}));
  const std::int64_t gone[] = {1, 3};
  ASSERT_TRUE(delete_downloads(c(), gone).ok());
  ASSERT_TRUE(delete_download(c(), 6).ok());
  EXPECT_EQ(ids(all_downloads(c())), (std::vector<std::int64_t>{2, 4, 5}));
}

TEST_F(StoreTest, UpdateTableOperations) {
  std::vector<UpdateRow> rows;
  for (int i = 0; i < 3500; ++i)
    rows.push_back(UpdateRow{"p" + std::to_string(i), "", "", "1", "2", i, 0, 0, "", i % 2});
  // 3500 rows of 10 columns are 35000 values, more than the 32766 parameters SQLite allows in one
  // statement by default, so one multi-row insert could not bind them all.
  ASSERT_TRUE(insert_updates(c(), rows).ok());
  EXPECT_EQ(all_updates(c()).value().size(), 3500u);
  // The last column alternates between 0 and 1, so half of the 3500 rows qualify.
  EXPECT_EQ(updates_available(c()).value().size(), 1750u);
  ASSERT_TRUE(delete_all_updates(c()).ok());
  EXPECT_TRUE(all_updates(c()).value().empty());
}

// Keys follow the column order and backslashes are escaped. `component_data` stays a string, "[]",
// and is not embedded as an array.
TEST(JsonForms, SettingAndComponentRows) {
  EXPECT_EQ(serialize_setting_row(SettingRow{1, "C:\\Users\\u\\Downloads", 0, 1024}),
            R"({"id":1,"download_path":"C:\\Users\\u\\Downloads","speed_limit":0,"speed_limit_value":1024})");
  EXPECT_EQ(
      serialize_component_row(ComponentRow{"i", "c", "n", "s", "t", -2, "[]"}),
      R"({"id":"i","component_code":"c","component_name":"n","component_subtitle":"s","component_type":"t","component_version":-2,"component_data":"[]"})");
}

}  // namespace
}  // namespace vemora
