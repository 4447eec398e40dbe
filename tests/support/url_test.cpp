/*
 * Pins down how addresses are parsed and written back, why some are refused, which file name an
 * address carries and how text is percent-encoded for use inside one. Apart from one test on the
 * parts of a parsed address, the tests are tables of input and expected text, run row by row.
 * parse_url gives an empty optional for what it refuses, and url_error_text puts the reason for
 * such an input into words.
 */
#include <gtest/gtest.h>

#include "support/url.h"

namespace vemora {
namespace {

TEST(ParseUrl, SerialisesAsTheStandardDoes) {
  struct Case {
    const char* in;
    const char* href;  // nullptr: refused
  } cases[] = {
      {"http://example.com", "http://example.com/"},
      {"HTTP://EXAMPLE.COM/A", "http://example.com/A"},
      {"https://example.com:443/x", "https://example.com/x"},
      {"http://example.com:80/", "http://example.com/"},
      {"http://example.com:8080/", "http://example.com:8080/"},
      {"http://example.com:0080/", "http://example.com/"},
      {"http://127.0.0.1:18743/api/v1/apps/5", "http://127.0.0.1:18743/api/v1/apps/5"},
      {"  \x01http://example.com/a \x1f", "http://example.com/a"},
      {"ht\ttp://exa\nmple.com/a\rb", "http://example.com/ab"},
      {"http:\\\\example.com\\a\\b", "http://example.com/a/b"},
      {"http:example.com/x", "http://example.com/x"},
      {"http:///example.com/x", "http://example.com/x"},
      {"http://example.com/a/./b/../c", "http://example.com/a/c"},
      {"http://example.com/a/%2e/b/%2E%2e/c", "http://example.com/a/c"},
      {"http://example.com/a/.%2E/b", "http://example.com/b"},
      {"http://example.com/a/..", "http://example.com/"},
      {"http://example.com/a/.", "http://example.com/a/"},
      {"http://example.com/../../x", "http://example.com/x"},
      {"http://example.com/a b\"<>`{}", "http://example.com/a%20b%22%3C%3E%60%7B%7D"},
      {"http://example.com/\xE4\xB8\xAD", "http://example.com/%E4%B8%AD"},
      {"http://example.com/%zz%41", "http://example.com/%zz%41"},
      {"http://example.com/?q=a b&x=\"'<>", "http://example.com/?q=a%20b&x=%22%27%3C%3E"},
      {"http://example.com/?q=\xE4\xB8\xAD&r=%&s=+=?", "http://example.com/?q=%E4%B8%AD&r=%&s=+=?"},
      {"http://example.com/?q=a#page=1&size=2", "http://example.com/?q=a#page=1&size=2"},
      {"http://example.com/p?q#f g", "http://example.com/p?q#f%20g"},
      {"http://example.com/?", "http://example.com/?"},
      {"http://u:p@Example.COM/", "http://u:p@example.com/"},
      {"http://%41.com/", "http://a.com/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://[::1]:8080/", "http://[::1]:8080/"},
      {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
      {"http://[2001:db8::0:1]/", "http://[2001:db8::1]/"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"foo://Host/a/../b", "foo://Host/b"},
      {"file:///C:/dir/setup.exe", "file:///C:/dir/setup.exe"},
      {"ftp://example.com:21/x", "ftp://example.com/x"},
      // International hosts take the domain-to-ASCII step; ASCII ones are only lower-cased.
      {"http://\xE4\xBE\x8B\xE3\x81\x88.jp/a.png", "http://xn--r8jz45g.jp/a.png"},
      {"http://\xEF\xBD\x85\xEF\xBD\x98\xEF\xBD\x81\xEF\xBD\x8D\xEF\xBD\x90\xEF\xBD\x8C\xEF\xBD\x85.com/",
       "http://example.com/"},
      {"http://\xE4\xB8\xAD.com/", "http://xn--fiq.com/"},
      {"http://%E4%B8%AD.com/", "http://xn--fiq.com/"},
      {"http://XN--R8JZ45G.jp/", "http://xn--r8jz45g.jp/"},
      {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", "http://127.0.0.1/"},
      {"sc://\xE4\xBE\x8B/", "sc://%E4%BE%8B/"},
      // "^" is escaped in paths; a space before the query or fragment of an opaque path too.
      {"http://h/^", "http://h/%5E"},
      {"sc:a  ?b", "sc:a %20?b"},
      {"sc:a  #b", "sc:a %20#b"},
      {"sc:a^ b", "sc:a^ b"},
      // Refused.
      {"", nullptr},
      {"example.com/a", nullptr},
      {"dir/setup.exe", nullptr},
      {"/setup.exe", nullptr},
      {"http://", nullptr},
      {"http:///", nullptr},
      {"http://exa mple.com/", nullptr},
      {"http://example.com:99999/", nullptr},
      {"http://example.com:8a/", nullptr},
      {"http://xn--a.com/", nullptr},
      {"http://\xE2\x80\x8C.com/", nullptr},
      {"http://a%FFb.com/", nullptr},
      {"http://a%25b.com/", nullptr},
      {"sc://:/", nullptr},
      {"sc://:80/", nullptr},
      {"http://1.2.3.256/", nullptr},
      {"http://[::1/", nullptr},
      {"http://u@/", nullptr},
      {"1http://example.com/", nullptr},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.in);
    if (c.href == nullptr) {
      // The message is built only when the check fails, and then shows what the parser made of an
      // input it had to refuse.
      EXPECT_FALSE(url.has_value()) << c.in << " gave " << (url ? url->href() : "");
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences url. It leaves the whole
      // test, so the rows after a failing one are not run.
      ASSERT_TRUE(url.has_value()) << c.in;
      EXPECT_EQ(url->href(), c.href) << c.in;
    }
  }
}

TEST(UrlErrorText, NamesWhyAnAddressIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://example.com/a", ""},
      {"", "relative URL without a base"},
      {"example.com/a", "relative URL without a base"},
      {"http://", "empty host"},
      {"http:///", "empty host"},
      {"http://u@/", "empty host"},
      {"sc://:80/", "empty host"},
      {"http://example.com:99999/", "invalid port number"},
      {"http://example.com:8a/", "invalid port number"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
  };
  for (const auto& [in, text] : cases) EXPECT_EQ(url_error_text(in), text) << in;
}

TEST(ParseUrl, ComponentsAndRequestForm) {
  // Port 8443 is not the default of https, which is 443, so it must survive both in the port field
  // and in the written address.
  auto url = parse_url("https://Example.com:8443/a/b?x=1#frag");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8443);
  EXPECT_EQ(url->path(), "/a/b");
  // The query and the fragment are held without their leading "?" and "#"; writing the address
  // puts the "?" back.
  EXPECT_EQ(url->query, "x=1");
  EXPECT_EQ(url->fragment, "frag");
  // This is the form for a request: a fragment is for the client alone and is not sent to an HTTP
  // server.
  EXPECT_EQ(url->href_without_fragment(), "https://example.com:8443/a/b?x=1");
  EXPECT_TRUE(url->special());
  EXPECT_FALSE(parse_url("mailto:x")->special());
}

// The name is the last path segment after parsing, not of the raw text. A backslash therefore
// separates segments in an http address, and "/x/.." shrinks to "/", whose last segment is empty
// and gives no name. Escapes are not decoded: "a%20b.exe" keeps its %20, and a plain space comes
// out as one.
TEST(UrlFileName, LastSegmentAsWritten) {
  struct Case {
    const char* in;
    const char* name;  // nullptr: none
  } cases[] = {
      {"https://example.com/dir/setup.exe", "setup.exe"},
      {"https://example.com/dir/setup.exe?x=1#top", "setup.exe"},
      {"https://example.com/dir/a%20b.exe", "a%20b.exe"},
      {"https://example.com/dir/a b.exe", "a%20b.exe"},
      {"https://example.com/dir/", nullptr},
      {"https://example.com", nullptr},
      {"https://example.com/", nullptr},
      {"dir/setup.exe", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"http://example.com/a\\b.exe", "b.exe"},
      {"http://example.com/x/..", nullptr},
      {"file:///C:/dir/setup.exe", "setup.exe"},
  };
  for (const auto& c : cases) {
    auto name = url_file_name(c.in);
    if (c.name == nullptr) {
      EXPECT_FALSE(name.has_value()) << c.in << " gave " << name.value_or("");
    } else {
      // Comparing optional with optional makes a missing name an ordinary failure; dereferencing
      // an empty one would be undefined behaviour.
      EXPECT_EQ(name, std::optional<std::string>(c.name)) << c.in;
    }
  }
}

// Unlike the parser, which leaves an existing "%41" alone, this encodes "%" itself, so text must
// be passed in unencoded and only once: "50%" becomes "50%25", and a second pass would give
// "50%2525". Separators such as "/", "&" and "=" are escaped too, which keeps a value from ending
// its segment or adding a parameter. Characters outside ASCII are escaped byte by byte, so two
// Chinese characters of three UTF-8 bytes each give six escapes.
TEST(PercentEncodeComponent, QueryValuesAndPathSegmentsArriveAsText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b", "a%20b"},
      {"a+b", "a%2Bb"},
      {"a&size=1", "a%26size%3D1"},
      {"a#b", "a%23b"},
      {"50%", "50%25"},
      {"../x/y?z", "..%2Fx%2Fy%3Fz"},
      {"\\", "%5C"},
      {"\xE5\xBE\xAE\xE4\xBF\xA1", "%E5%BE%AE%E4%BF%A1"},
      {"AZaz09-._~!'()*", "AZaz09-._~!'()*"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode_component(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace vemora
