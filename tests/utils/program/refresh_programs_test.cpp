// The program list event: records with their update offers, the event and
// its log lines, and the failures that send nothing.
#include <gtest/gtest.h>

#include "entities/update_store.h"
#include "fakes/call.h"
#include "fakes/fake_shell.h"
#include "platform/temp_machine.h"
#include "utils/database/init_database.h"
#include "utils/database/temp_data_home.h"
#include "utils/program/refresh_programs.h"

namespace vemora {
namespace {

const std::string hkcu = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The row offers version 2.0. Its size of -1 is there to show how a negative stored number comes
// out in the record.
UpdateRow update_row(const std::string& name, std::int64_t has_update) {
  return UpdateRow{name, "desc", "4.5", "1.0", "2.0", 42, -1, 1700000000000, "key", has_update};
}

// The fake shell records other calls too, so only those starting with "emit " are kept, in the
// order they were made.
std::vector<std::string> emits(test::FakeShell& shell) {
  std::vector<std::string> out;
  for (const std::string& call : shell.calls()) {
    if (call.rfind("emit ", 0) == 0) out.push_back(call);
  }
  return out;
}

// Records follow the program list, not the table: the row for "Gone" adds none. Names match with
// case, so "has" gets nothing from the row for "Has", and a row with has_update 0 counts as no
// offer.
TEST(ProgramRecords, OffersOnlyRowsWithAnUpdateForTheExactName) {
  std::vector<ProgramInfo> programs(3);
  programs[0].display_name = "Has";
  programs[1].display_name = "NoOffer";
  programs[2].display_name = "has";
  programs[0].estimate_size = 7;
  auto records = program_records(programs, {update_row("Has", 1), update_row("NoOffer", 0), update_row("Gone", 1)});
  ASSERT_EQ(records.size(), 3u);
  ASSERT_TRUE(records[0].update);
  EXPECT_EQ(records[0].update->version, "2.0");
  EXPECT_EQ(records[0].update->size, 18446744073709551615ull);  // the stored bits read as unsigned
  EXPECT_FALSE(records[1].update);
  EXPECT_FALSE(records[2].update);
  // The whole text is compared, so the order of the fields is fixed as well as their values.
  EXPECT_EQ(to_json(records[0]),
            R"({"name":"Has","version":"","icon":"","install_date":"","publisher":"","estimate_size":7,)"
            R"("update":{"app_id":42,"desc":"desc","star":"4.5","size":18446744073709551615,)"
            R"("updated_at":1700000000000,"version":"2.0"}})");
}

// An offer stands while the installed version is not the offered one: the
// program updated, or reinstalled at the latest version, is offered nothing
// although the last check said it had an update.
TEST(ProgramRecords, OffersNothingOnceTheInstalledVersionIsTheLatest) {
  // The versions are compared as text for being equal, not for which is newer: 2.0.1 is still
  // offered 2.0, and so is a program with no version.
  struct Case {
    const char* installed;
    bool offered;
  } cases[] = {{"1.0", true}, {"", true}, {"2.0", false}, {"2.0.1", true}};
  for (const auto& c : cases) {
    std::vector<ProgramInfo> programs(1);
    programs[0].display_name = "Has";
    programs[0].display_version = c.installed;
    auto records = program_records(programs, {update_row("Has", 1)});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].update.has_value(), c.offered) << c.installed;
  }
}

// Below one second the text has one decimal, so 850200 microseconds give 850.2ms; from there on it
// is in seconds with three decimals, so 2153 ms give 2.153s.
TEST(ElapsedText, MillisecondsUnderASecondThenSeconds) {
  using namespace std::chrono;
  EXPECT_EQ(elapsed_text(microseconds(850200)), "850.2ms");
  EXPECT_EQ(elapsed_text(milliseconds(2153)), "2.153s");
  EXPECT_EQ(elapsed_text(nanoseconds(0)), "0.0ms");
}

// Members are built before SetUp runs, so the database is created inside the temporary data home
// and not in the user's own.
class Refresh : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db::init_database()); }
  test::TempDataHome home;
  test::TempMachine machine;
  test::FakeShell shell;
};

TEST_F(Refresh, EmitsTheWholeListWithOffersAndLogsItsLines) {
  machine.reg({"set", hkcu + "b", "DisplayName", "REG_SZ", "Beta"});
  machine.reg({"set", hkcu + "a", "DisplayName", "REG_SZ", "阿里旺旺"});
  machine.reg({"set", hkcu + "a", "InstallDate", "REG_SZ", "20240131"});
  auto connection = test::open_store();
  ASSERT_TRUE(insert_updates(connection, std::vector<UpdateRow>{update_row("Beta", 1)}));
  // Drops the calls recorded so far, so that what is counted below comes from the refresh alone.
  shell.clear_calls();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(refresh_programs(shell));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("program_update emitted\nIcon elapsed: "), std::string::npos) << out;
  auto sent = emits(shell);
  // The whole list goes out as one event, and sent[0] below needs it to be there.
  ASSERT_EQ(sent.size(), 1u);
  // Beta has no InstallDate, so its date comes from the key and changes with the day of the run.
  // It is copied from the reply: 15 characters skip install_date":" and the next 10 are the date.
  // The first hit is Beta's because Beta comes first, although its key "b" sorts after "a".
  EXPECT_EQ(sent[0], R"(emit program_update [{"name":"Beta","version":"","icon":"","install_date":")" +
                         sent[0].substr(sent[0].find("install_date\":\"") + 15, 10) +
                         R"(","publisher":"","estimate_size":0,"update":{"app_id":42,"desc":"desc","star":"4.5",)"
                         R"("size":18446744073709551615,"updated_at":1700000000000,"version":"2.0"}},)"
                         R"({"name":"阿里旺旺","version":"","icon":"","install_date":"2024-01-31","publisher":"",)"
                         R"("estimate_size":0,"update":null}])");
}

// Finding no programs is a result and not a failure, so the event is still sent, with an empty
// array.
TEST_F(Refresh, NoRegistryStillSendsAnEmptyList) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(refresh_programs(shell));
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(emits(shell), (std::vector<std::string>{"emit program_update []"}));
}

TEST_F(Refresh, AnUnreadableUpdateTableSendsNothing) {
  auto connection = test::open_store();
  // The name is quoted because UPDATE is an SQL keyword.
  test::run_sql(connection, "DROP TABLE \"update\"");
  testing::internal::CaptureStdout();
  Status done = refresh_programs(shell);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_FALSE(done);
  EXPECT_NE(done.error().find("update"), std::string::npos) << done.error();
  // The offers have to be read before the event goes out: a list sent without them would look as
  // if no program had an update.
  EXPECT_TRUE(emits(shell).empty());
}

TEST_F(Refresh, AnIconFolderThatCannotBeMadeSendsNothing) {
  // This is the icons folder below the data folder. The stream can put a file there only if the
  // data folder already exists, so SetUp has to have run.
  std::filesystem::path icons = home.root() / "Talvik" / "VemoraStore" / "icons";
  std::ofstream(icons) << "a file";
  testing::internal::CaptureStdout();
  Status done = refresh_programs(shell);
  (void)testing::internal::GetCapturedStdout();
  ASSERT_FALSE(done);
  // The icon step comes before the event and its failure ends the refresh, so no list without
  // icons is sent.
  EXPECT_TRUE(emits(shell).empty());
}

TEST_F(Refresh, ProgramInitRepliesNullOrTheErrorText) {
  testing::internal::CaptureStdout();
  // The successful call has to come first, while the table is still there; its reply carries no
  // list, which goes out only as the event.
  EXPECT_EQ(test::call_command(shell, "program_init", "{}").body, "null");
  auto connection = test::open_store();
  test::run_sql(connection, "DROP TABLE \"update\"");
  auto failed = test::call_command(shell, "program_init", "{}");
  (void)testing::internal::GetCapturedStdout();
  // A failure comes back as a reply that is not ok, with the refresh's error text as its body.
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.body.find("update"), std::string::npos) << failed.body;
}

}  // namespace
}  // namespace vemora
