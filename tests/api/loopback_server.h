// A tiny HTTP server on 127.0.0.1 for the catalogue tests.
//
// It listens on a free port from construction to destruction and answers
// each connection on a thread of its own with what the handler returns for
// the request: raw bytes (so a test can send a broken head, cut a body short
// or stall), and whether to close the connection or hold it open until the
// server stops. Every request's method, target and body are recorded in
// arrival order. All members may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vemora::test {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
  std::string head;  // the whole request head
};

struct RawReply {
  std::string bytes;
  bool hold_open = false;  // after sending, keep the connection silent until stop
  // Sent one byte at a time after `bytes`, `trickle_gap` apart, until the
  // client goes or the server stops.
  std::string trickle{};
  std::chrono::milliseconds trickle_gap{0};

  // A complete answer with Content-Length.
  static RawReply http(int status, std::string body, std::string content_type = "application/json");
  // The head promises `promised` body bytes; only `body` is sent, then the
  // connection closes (or stalls with hold_open).
  static RawReply cut(std::string body, std::size_t promised, bool hold_open);
};

class LoopbackServer {
 public:
  using Handler = std::function<RawReply(const SeenRequest&)>;

  explicit LoopbackServer(Handler handler);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string base() const;
  std::vector<SeenRequest> requests();
  std::vector<std::string> targets();
  void set_handler(Handler handler);

 private:
  void accept_loop();
  void serve(int fd);
  void trickle(int fd, const RawReply& reply);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable stopped_;
  Handler handler_;
  std::vector<SeenRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace vemora::test
