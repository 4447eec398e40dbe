// A private "Store.dat" with the tables `app` and `component`, a scripted
// catalogue and a recording shell, for the cache tests. The fixture waits
// for every background refresh before it checks or tears down.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "api/fake_catalogue.h"
#include "api/refresh_tracker.h"
#include "entities/app.h"
#include "entities/component.h"
#include "fakes/fake_shell.h"
#include "fakes/fault_vfs.h"
#include "utils/database/schema.h"
#include "utils/database/temp_data_home.h"

namespace vemora::test {

class CacheTest : public testing::Test {
 protected:
  CacheTest() {
    install_fault_vfs();
    db::Connection connection = open_store();
    if (!db::create_table_for_entity(connection, app_model()) ||
        !db::create_table_for_entity(connection, component_model())) {
      throw std::runtime_error("cannot create the cache tables");
    }
  }
  ~CacheTest() override { settle(); }

  // Waits until no refresh task runs.
  void settle() { ASSERT_TRUE(wait_for_refreshes(std::chrono::seconds(30))); }

  std::vector<std::string> emits() {
    std::vector<std::string> out;
    for (const auto& call : shell.calls()) {
      if (call.rfind("emit ", 0) == 0) out.push_back(call);
    }
    return out;
  }

  template <typename Row>
  std::vector<Row> rows() {
    db::Connection connection = open_store();
    auto all = db::select_rows<Row>(connection);
    if (!all) throw std::runtime_error(all.error());
    return std::move(all).value();
  }

  void sql(const std::string& script) {
    db::Connection connection = open_store();
    run_sql(connection, script);
  }

  TempDataHome home;
  FakeCatalogue server;
  FakeShell shell;
};

}  // namespace vemora::test
