// The development catalogue server on a free port, for one test.
//
// Started as a child process ("python3 tools/catalogue/server.py --port 0")
// whose first line names the port; stopped by its pid when the fixture
// ends. `dev` posts to a development endpoint and answers its body.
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

extern char** environ;

namespace vemora::test {

class DevServer {
 public:
  DevServer() {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = std::string(VEMORA_SOURCE_DIR) + "/tools/catalogue/server.py";
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>("--port"),
                    const_cast<char*>("0"), nullptr};
    const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) throw std::runtime_error("cannot start the development catalogue");
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (line.rfind("listening ", 0) != 0 || colon == std::string::npos) throw std::runtime_error("no port: " + line);
    base = "http://127.0.0.1:" + line.substr(colon + 1);
  }
  ~DevServer() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  nlohmann::json dev(const std::string& path, const nlohmann::json& body) {
    auto answer = http_post_json(base + path, body.dump());
    if (!answer || answer->status != 200) throw std::runtime_error("dev " + path + " failed");
    return nlohmann::json::parse(answer->body);
  }

  nlohmann::json get_json(const std::string& path) {
    auto answer = http_get(base + path);
    if (!answer) throw std::runtime_error(answer.error());
    return nlohmann::json::parse(answer->body);
  }

  // The catalogue's record of an application.
  nlohmann::json record(std::int64_t app_id) { return get_json("/api/v1/apps/" + std::to_string(app_id))["data"]; }

  std::string bytes_of(const std::string& url) {
    auto answer = http_get(url);
    if (!answer) throw std::runtime_error(answer.error());
    return answer->body;
  }

  // The request log for paths under `prefix`.
  nlohmann::json requests(const std::string& prefix) { return get_json("/__dev/requests?path_prefix=" + prefix); }

  std::string base;

 private:
  pid_t pid_ = 0;
};

}  // namespace vemora::test
