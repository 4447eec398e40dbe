// The development catalogue server (tools/catalogue/server.py) on a free
// loopback port for one test: started in the constructor, stopped by its
// pid in the destructor. `dev` posts to its /__dev/ endpoints.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "api/http_client.h"

namespace vemora::testing {

class DevCatalogueServer {
 public:
  explicit DevCatalogueServer(const std::string& source_dir) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, which is how the chosen port gets
    // back to this process.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = source_dir + "/tools/catalogue/server.py";
    // Port 0 asks the system for a free port, so tests running side by side do not collide. The
    // array must end with a null pointer.
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>("--port"),
                    const_cast<char*>("0"), nullptr};
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start the development catalogue");
    // The parent has closed its own write end by now. If the child exits without printing, the
    // read therefore meets end of file and the loop ends instead of waiting for ever.
    std::string line;  // "listening 127.0.0.1:PORT"
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    // `rfind` with position 0 tests for a prefix. The port is what follows the last colon: a line
    // ending in `:40123` gives 40123.
    if (line.rfind("listening ", 0) != 0 || colon == std::string::npos) throw std::runtime_error("no port: " + line);
    base = "http://127.0.0.1:" + line.substr(colon + 1);
  }
  ~DevCatalogueServer() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and wait for the same pid a second time.
  DevCatalogueServer(const DevCatalogueServer&) = delete;
  DevCatalogueServer& operator=(const DevCatalogueServer&) = delete;

  nlohmann::json dev(const std::string& path, const nlohmann::json& body) {
    auto answer = http_post_json(base + path, body.dump());
    // A failed request throws, as does an answer that is not JSON; GoogleTest reports either as a
    // failure of the running test.
    if (!answer) throw std::runtime_error(answer.error());
    return nlohmann::json::parse(answer->body);
  }
  nlohmann::json get(const std::string& path) {
    auto answer = http_get(base + path);
    if (!answer) throw std::runtime_error(answer.error());
    return nlohmann::json::parse(answer->body);
  }

  std::string base;

 private:
  pid_t pid_ = 0;
};

}  // namespace vemora::testing
