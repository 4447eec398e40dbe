/*
 * Checks the HTTP client against loopback servers that send scripted, broken, slow or oversized
 * replies. Each result is folded into one string, so a table can expect a status with its body or
 * an exact error text. The error texts tell how far a request came: the URL was refused, no usable
 * response head arrived, a redirect was refused, or the body broke off. Since the server's port is
 * known at run time, some expected texts carry a placeholder that is replaced just before the
 * comparison.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "api/http_client.h"
#include "api/loopback_server.h"

namespace vemora {
namespace {

using test::LoopbackServer;
using test::RawReply;
using test::SeenRequest;

// Short bounds, so the cases with a silent or stalled server end within seconds. Tests that need a
// tighter total time or a body cap change a copy.
constexpr HttpLimits kQuick{std::chrono::seconds(5), std::chrono::seconds(1)};

// The status is kept in front of the body because an HTTP error status is a successful result
// here.
std::string outcome(const Result<HttpAnswer>& r) {
  if (!r) return "ERR " + r.error();
  return std::to_string(r->status) + " " + r->body;
}

// A port on which nothing listens.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroing leaves the port at 0, which asks the kernel to pick a free one when the socket is
  // bound.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The chosen port must be read back before the socket is closed. listen() is never called, so a
  // connection to it is refused.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(HttpGet, AnswersOfTheServer) {
  // A reply without a usable head, whether silent, closed or not HTTP, gives the sending error
  // with the URL. Once the head has arrived, a body that ends early or stalls gives the decoding
  // error without it.
  struct Case {
    std::string name;
    RawReply reply;
    std::string expected;
  } cases[] = {
      {.name = "ok", .reply = RawReply::http(200, "hello"), .expected = "200 hello"},
      {.name = "status not judged",
       .reply = RawReply::http(404, "<html>404</html>", "text/html"),
       .expected = "404 <html>404</html>"},
      {.name = "empty body", .reply = RawReply::http(502, ""), .expected = "502 "},
      {.name = "cut body",
       .reply = RawReply::cut("0123456789", 100, false),
       .expected = "ERR error decoding response body"},
      {.name = "stalled body",
       .reply = RawReply::cut("0123456789", 100, true),
       .expected = "ERR error decoding response body"},
      {.name = "silent server", .reply = RawReply{"", true}, .expected = "ERR error sending request for url (URL)"},
      {.name = "closed at once", .reply = RawReply{"", false}, .expected = "ERR error sending request for url (URL)"},
      {.name = "not http",
       .reply = RawReply{"HELLO THERE\r\n\r\n", false},
       .expected = "ERR error sending request for url (URL)"},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const SeenRequest&) { return c.reply; });
    const std::string url = server.base() + "/api/v1/x";
    std::string expected = c.expected;
    // Each case has its own server and port, so the URL can be filled in only now.
    if (auto at = expected.find("URL"); at != std::string::npos) expected.replace(at, 3, url);
    EXPECT_EQ(outcome(http_get(url, kQuick)), expected) << c.name;
  }
}

TEST(HttpGet, SendsTheNormalisedUrlAsAPlainGet) {
  LoopbackServer server([](const SeenRequest&) { return RawReply::http(200, "{}"); });
  // The single dot goes; b/.. leaves a, and %2e%2E counts as a second "..", which removes a as
  // well. The backslash becomes a slash, giving /api/v1/c/d. In the query the space, both quotes
  // and the non-ASCII character are encoded, and the fragment is not sent.
  ASSERT_TRUE(http_get(server.base() + "/api/v1/./a/b/../%2e%2E/c\\d?q=a b\"'&x=中#frag", kQuick));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/v1/c/d?q=a%20b%22%27&x=%E4%B8%AD");
  EXPECT_EQ(requests[0].body, "");
  EXPECT_EQ(requests[0].head.find("Content-Type"), std::string::npos);
}

TEST(HttpGet, RefusedUrlsAndSchemes) {
  // Text that cannot be parsed leaves no URL to name in the error. A URL that parses but has a
  // scheme other than HTTP is named in full.
  struct Case {
    std::string url;
    std::string expected;
  } cases[] = {
      {"not a url", "ERR builder error"},
      {"/api/v1/apps/1", "ERR builder error"},
      {"http://xn--a.example/", "ERR builder error"},  // an invalid Punycode label
      {"ftp://127.0.0.1/x", "ERR builder error for url (ftp://127.0.0.1/x)"},
      {"file:///etc/passwd", "ERR builder error for url (file:///etc/passwd)"},
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/a b",
       "ERR error sending request for url (http://127.0.0.1:PORT/a%20b)"},
  };
  // Taken by value because the expected text is edited in the loop.
  for (auto c : cases) {
    // The search starts at index 5 to skip the colon of "http:", which is at index 4. The next
    // one, at index 16 after the address, starts the port, and the slash behind it ends the port.
    if (auto at = c.url.find(':', 5); at != std::string::npos && c.url.rfind("http://127", 0) == 0) {
      const std::string port = c.url.substr(at + 1, c.url.find('/', at) - at - 1);
      c.expected.replace(c.expected.find("PORT"), 4, port);
    }
    EXPECT_EQ(outcome(http_get(c.url, kQuick)), c.expected) << c.url;
  }
}

TEST(HttpGet, RedirectsWithinALimitAndOnlyToHttp) {
  // /there has no branch of its own and falls through to the 200 reply, which ends the /once
  // redirect.
  LoopbackServer server([](const SeenRequest& r) {
    if (r.target == "/once")
      return RawReply{"HTTP/1.1 302 Found\r\nLocation: /there\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    if (r.target == "/loop")
      return RawReply{"HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    if (r.target == "/file") {
      return RawReply{
          "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
    }
    return RawReply::http(200, "arrived");
  });
  EXPECT_EQ(outcome(http_get(server.base() + "/once", kQuick)), "200 arrived");
  EXPECT_EQ(server.targets(), (std::vector<std::string>{"/once", "/there"}));
  EXPECT_EQ(outcome(http_get(server.base() + "/loop", kQuick)),
            "ERR error following redirect for url (" + server.base() + "/loop)");
  EXPECT_EQ(server.requests().size(), 2u + 11u);  // the first request and ten redirects
  // The error names the address that sent the redirect, not the file URL it pointed to.
  EXPECT_EQ(outcome(http_get(server.base() + "/file", kQuick)),
            "ERR error following redirect for url (" + server.base() + "/file)");
}

TEST(HttpPostJson, SendsTheBodyWithItsContentType) {
  LoopbackServer server([](const SeenRequest& r) { return RawReply::http(200, "got " + r.body); });
  const std::string body(5000, 'x');  // large enough that curl would otherwise wait for 100-continue
  // The handler echoes what it received, so the comparison proves that all 5008 bytes arrived:
  // 5000 of filler and 8 of JSON around them.
  EXPECT_EQ(outcome(http_post_json(server.base() + "/api/v1/apps/version/check", "{\"a\":\"" + body + "\"}", kQuick)),
            "200 got {\"a\":\"" + body + "\"}");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_NE(requests[0].head.find("Content-Type: application/json"), std::string::npos);
  EXPECT_EQ(requests[0].head.find("Expect:"), std::string::npos);
}

// A server that keeps sending, one byte at a time, never trips the stall
// abort; the overall bound ends the request whether the head or the body
// trickles.
TEST(HttpGet, ATricklingServerIsCutOffAtTheOverallBound) {
  HttpLimits bounded = kQuick;
  bounded.total_timeout = std::chrono::milliseconds(300);
  // At one byte every 20 ms about 15 of the 100000 body bytes fit into 300 ms; the head is already
  // there, so decoding fails. At 200 ms a byte the head is still incomplete when time runs out, so
  // sending fails.
  struct Case {
    std::string name;
    RawReply reply;
    std::string expected;
  } cases[] = {
      {"body",
       RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", false, std::string(100000, 'x'),
                std::chrono::milliseconds(20)},
       "ERR error decoding response body"},
      {"head", RawReply{"", false, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", std::chrono::milliseconds(200)},
       "ERR error sending request for url (URL)"},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const SeenRequest&) { return c.reply; });
    const std::string url = server.base() + "/api/v1/slow";
    std::string expected = c.expected;
    if (auto at = expected.find("URL"); at != std::string::npos) expected.replace(at, 3, url);
    EXPECT_EQ(outcome(http_get(url, bounded)), expected) << c.name;
  }
}

TEST(HttpGet, BodiesPastTheCapFailWithTheirSize) {
  EXPECT_EQ(body_too_large_text(kCatalogueLimits.max_body_bytes), "error decoding response body (larger than 64 MiB)");
  EXPECT_EQ(body_too_large_text(kImageLimits.max_body_bytes), "error decoding response body (larger than 20 MiB)");
  // These pins make a change of the production limits a deliberate one: a catalogue request may
  // take twice as long as an image.
  EXPECT_EQ(kCatalogueLimits.total_timeout, std::chrono::seconds(60));
  EXPECT_EQ(kImageLimits.total_timeout, std::chrono::seconds(30));

  HttpLimits capped = kQuick;
  capped.max_body_bytes = kMiB;
  // One byte over the cap must fail and a body of exactly the cap must pass, so the limit itself
  // is still allowed.
  const std::string over(kMiB + 1, 'x');
  const std::string exact(kMiB, 'y');
  // The unannounced reply has no Content-Length and ends when the connection closes, so its size
  // shows only while the bytes are counted on arrival.
  struct Case {
    std::string name;
    RawReply reply;
    std::string expected;
  } cases[] = {
      {"announced", RawReply::http(200, over), "ERR error decoding response body (larger than 1 MiB)"},
      {"unannounced", RawReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over},
       "ERR error decoding response body (larger than 1 MiB)"},
      {"at the cap", RawReply::http(200, exact), "200 " + exact},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const SeenRequest&) { return c.reply; });
    EXPECT_EQ(outcome(http_get(server.base() + "/big", capped)), c.expected) << c.name;
  }
}

// What a sink throws reaches the caller once curl has returned.
TEST(HttpGet, ASinkThatThrowsHandsTheExceptionToTheCaller) {
  LoopbackServer server([](const SeenRequest&) { return RawReply::http(200, "body"); });
  // The return type is written out because a lambda that only throws would otherwise return void
  // and not fit a sink returning bool.
  const BodySink sink = [](std::string_view) -> bool { throw std::runtime_error("disk gone"); };
  // The exception must not unwind through curl's C frames, so it has to be held back and thrown
  // again afterwards. The type is checked to show that it survives.
  EXPECT_THROW((void)http_get_streamed(server.base() + "/x", sink, kQuick), std::runtime_error);
}

}  // namespace
}  // namespace vemora
