// Start-up initialisation over a large "Store.dat": 10,000 download rows and
// 5,000 app rows. Prints the median of 5 runs of `init_database` on a
// current database, of `init_database` when `download` must be rebuilt, and
// of a migration that adds columns to an older `download` table, with rows
// per second. Figures go to standard error; the database's own lines to
// standard output (bench/database.sh discards them).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "entities/app.h"
#include "entities/download.h"
#include "utils/database/connection.h"
#include "utils/database/get_db.h"
#include "utils/database/init_database.h"
#include "utils/database/schema.h"
#include "utils/database/table_ops.h"

namespace {

using namespace vemora;

constexpr int kDownloads = 10000;
constexpr int kApps = 5000;
constexpr int kRuns = 5;

void check(const Status& status, const char* what) {
  if (!status) {
    std::fprintf(stderr, "%s: %s\n", what, status.error().c_str());
    std::exit(1);
  }
}

// A fresh data folder per run keeps every run on the same starting state.
void fresh_data_home(const std::filesystem::path& root, int run) {
  const auto home = root / ("run" + std::to_string(run));
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
}

// The value a fixture row stores in a column: the row number in the key,
// numbers in integer columns, text in the others.
db::Value fixture_value(const db::ColumnDef& column, int row, int position) {
  if (column.primary_key) return db::Value{std::int64_t{row + 1}};
  if (column.type == db::ColumnType::integer) return db::Value{std::int64_t{position * 7}};
  return db::Value{std::string("text value ") + std::to_string(row)};
}

std::string definitions_of(std::span<const db::ColumnDef> columns) {
  std::string out;
  for (const db::ColumnDef& column : columns) {
    if (!out.empty()) out += ", ";
    out += db::column_definition(column);
  }
  return out;
}

// Creates the app table and a download table of exactly `download_columns`
// (the model's, fewer or more), filled with one value per column, so a
// column added to the model later is written by the fixture too.
void fill_store(std::span<const db::ColumnDef> download_columns) {
  auto c = get_db();
  check(c.ok() ? Status{} : Status(make_error(c.error())), "open");
  check(c->execute_script("BEGIN"), "begin");
  check(c->execute_script(db::table_create_statement(app_model())), "create app");
  check(c->execute_script("CREATE TABLE \"download\" (" + definitions_of(download_columns) + ")"), "create download");
  for (int i = 0; i < kApps; ++i) check(db::insert(*c, AppRow{i, std::string(400, 'x'), 1700000000000 + i}), "app row");
  std::string marks = "?";
  for (std::size_t i = 1; i < download_columns.size(); ++i) marks += ", ?";
  auto insert = c->prepare("INSERT INTO \"download\" VALUES (" + marks + ")");
  check(insert.ok() ? Status{} : Status(make_error(insert.error())), "prepare");
  for (int i = 0; i < kDownloads; ++i) {
    std::vector<db::Value> values;
    for (std::size_t col = 0; col < download_columns.size(); ++col) {
      values.push_back(fixture_value(download_columns[col], i, static_cast<int>(col)));
    }
    auto done = insert->execute(values);
    check(done.ok() ? Status{} : Status(make_error(done.error())), "download row");
  }
  check(c->execute_script("COMMIT"), "commit");
}

double median_seconds(const std::function<void(int)>& prepare, const std::function<void()>& measured) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    prepare(run);
    const auto start = std::chrono::steady_clock::now();
    measured();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[kRuns / 2];
}

void report(const char* what, double seconds, int rows) {
  std::fprintf(stderr, "%-44s median %8.2f ms  %12.0f rows/s (%d rows)\n", what, seconds * 1000.0, rows / seconds,
               rows);
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vemora-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  const int rows = kDownloads + kApps;

  const std::span<const db::ColumnDef> current = download_model().columns;
  report("init_database, current schema",
         median_seconds(
             [&](int run) {
               fresh_data_home(root, run);
               fill_store(current);
               check(db::init_database(), "warm-up init");  // creates the other tables
             },
             [] { check(db::init_database(), "init"); }),
         rows);

  // A column no model names makes init_database rebuild the table.
  std::vector<db::ColumnDef> extra(current.begin(), current.end());
  extra.push_back({"origin", db::ColumnType::text});
  report("init_database, download rebuilt",
         median_seconds(
             [&](int run) {
               fresh_data_home(root, run);
               fill_store(extra);
             },
             [] { check(db::init_database(), "init"); }),
         kDownloads);

  constexpr std::size_t kMissing = 3;
  const auto older = current.first(current.size() - kMissing);
  const std::string migration = "migration adding " + std::to_string(kMissing) + " columns to download";
  report(migration.c_str(),
         median_seconds(
             [&](int run) {
               fresh_data_home(root, run);
               fill_store(older);
             },
             [] {
               auto c = get_db();
               check(db::migrate_table_columns(*c, download_model()), "migrate");
             }),
         kDownloads);

  std::filesystem::remove_all(root);
  return 0;
}
