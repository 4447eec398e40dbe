/*
 * Accepts connections on one thread and gives each to a worker that reads a single request,
 * records it, asks the handler for a reply and sends it. The mutex guards the handler, the
 * recorded requests, the open sockets and the growth of the worker list. Stopping depends on
 * order: the flag is set first, then blocked calls are woken, and the threads are joined last.
 */
#include "api/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "support/ascii.h"

namespace vemora::test {
namespace {

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
  }
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client into
// an error return instead of a SIGPIPE that would end the test process; the rest is then dropped.
void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

RawReply RawReply::http(int status, std::string body, std::string content_type) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  // An empty content type leaves the header out altogether.
  if (!content_type.empty()) head += "Content-Type: " + content_type + "\r\n";
  head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return RawReply{head + body, false};
}

// The promised length is independent of the body: "ab" with 10 promised leaves the client waiting
// for 8 more bytes.
RawReply RawReply::cut(std::string body, std::size_t promised, bool hold_open) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(promised) + "\r\nConnection: close\r\n\r\n";
  return RawReply{head + body, hold_open};
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  int yes = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("bind/listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because the new thread uses the listening socket and the members at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // Set before anything is woken, so that threads returning from a blocked call see why.
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  ::close(listen_fd_);
  {
    // Passing through the mutex before notify_all means a worker that saw the flag unset is
    // already waiting and cannot miss the wake-up. The sockets are only shut down here; their
    // workers close them.
    std::lock_guard lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  // Only the acceptor adds workers, so once it has ended the list can be walked without the mutex.
  // Holding it here would block workers that need it to finish.
  acceptor_.join();
  for (auto& worker : workers_) worker.join();
}

std::string LoopbackServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<SeenRequest> LoopbackServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> LoopbackServer::targets() {
  std::vector<std::string> out;
  for (const auto& r : requests()) out.push_back(r.target);
  return out;
}

void LoopbackServer::set_handler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    // Checked again under the mutex: a socket added after the destructor's walk would never be
    // shut down, and its worker could block the join.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::trickle(int fd, const RawReply& reply) {
  for (char byte : reply.trickle) {
    {
      std::unique_lock lock(mutex_);
      // Waits before each byte, the first included, and gives up as soon as the server stops.
      if (stopped_.wait_for(lock, reply.trickle_gap, [this] { return stopping_.load(); })) return;
    }
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
  }
}

void LoopbackServer::serve(int fd) {
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  RawReply reply;
  if (head_end != std::string::npos) {
    SeenRequest request;
    request.head = data.substr(0, head_end);
    const std::size_t sp1 = request.head.find(' ');
    const std::size_t sp2 = request.head.find(' ', sp1 + 1);
    request.method = request.head.substr(0, sp1);
    // For "GET /x HTTP/1.1" the spaces are at 3 and 6, so this takes 2 characters from index 4.
    request.target = request.head.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t length = 0;
    const std::string lowered = ascii_lower(request.head);
    const std::size_t at = lowered.find("\r\ncontent-length:");
    // 17 is the length of the searched text, line break included.
    if (at != std::string::npos) length = std::stoul(lowered.substr(at + 17));
    request.body = data.substr(head_end + 4);
    while (request.body.size() < length) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.body.append(buffer, static_cast<std::size_t>(n));
    }
    // The handler is copied under the mutex and called outside it, so a slow one does not hold up
    // other connections.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      handler = handler_;
    }
    reply = handler(request);
    send_all(fd, reply.bytes);
    trickle(fd, reply);
  }
  if (reply.hold_open) {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_.load(); });
  }
  std::lock_guard lock(mutex_);
  // Removed under the same lock as the close, so the destructor cannot shut down a reused
  // descriptor number.
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

}  // namespace vemora::test
