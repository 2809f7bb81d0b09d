/*
 * Tests the HTTP client and the URL helpers, mostly against servers started by the test itself. A
 * typical test gives a server a handler, sends requests through the blocking helpers and checks
 * both the outcome and, from the server's record, what was really sent. The cases cover headers,
 * compression, the body cap, redirects, TLS and what error texts may reveal. Two servers run
 * together where a redirect crosses origins, and a generated certificate authority serves the TLS
 * cases.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include "fakes/http_server.h"
#include "fakes/run_sync.h"
#include "fakes/test_cert.h"
#include "net/url.h"

namespace ordvane::net {
namespace {

using fakes::FakeReply;
using fakes::FakeRequest;
using fakes::HttpServer;
using namespace std::chrono_literals;

// Blocks until the request is done. The request is taken by value, so tests can change and send
// the same one again.
Outcome<HttpResponse> fetch(HttpRequest req) {
  return fakes::run_sync(http_request(std::move(req)));
}

Outcome<HttpResponse> get(std::string url, std::vector<Header> headers = {}) {
  HttpRequest r;
  r.url = std::move(url);
  r.headers = std::move(headers);
  // Bounds the wait, so a server that never answers can't stall the run.
  r.timeout = 5s;
  return fetch(std::move(r));
}

TEST(HttpClient, SendsStandardHeadersAndReadsTheReply) {
  HttpServer server([](const FakeRequest& q) {
    FakeReply r = FakeReply::json("{\"ok\":true}");
    // The same name in two spellings: lookup ignores case and gives the first value.
    r.headers.emplace_back("X-Thing", "one");
    r.headers.emplace_back("x-thing", "two");
    return r;
  });
  auto res = get(server.origin() + "/api/v1/x?a=1&b=c%2Fd", {{"X-API-Key", "k1"}});
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->reason, "OK");
  EXPECT_EQ(res->body, "{\"ok\":true}");
  EXPECT_EQ(res->header("CONTENT-TYPE").value_or(""), "application/json");
  EXPECT_EQ(res->header("x-THING").value_or(""), "one");  // the first one
  EXPECT_FALSE(res->header("missing").has_value());
  EXPECT_EQ(res->url, server.origin() + "/api/v1/x?a=1&b=c%2Fd");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // The target goes out as written, with %2F still escaped; the fake's param() decodes it to "/".
  EXPECT_EQ(seen[0].target, "/api/v1/x?a=1&b=c%2Fd");
  EXPECT_EQ(seen[0].param("b").value_or(""), "c/d");
  EXPECT_EQ(seen[0].header("accept").value_or(""), "*/*");
  EXPECT_EQ(seen[0].header("accept-encoding").value_or(""), "gzip, deflate");
  EXPECT_EQ(seen[0].header("host").value_or(""), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(seen[0].header("x-api-key").value_or(""), "k1");
}

TEST(HttpClient, CallerAcceptReplacesTheDefaultAndPostCarriesItsBody) {
  HttpServer server([](const FakeRequest& q) { return FakeReply::text(201, q.method + ":" + q.body); });
  HttpRequest r;
  r.method = "POST";
  r.url = server.origin() + "/send";
  r.headers = {{"Accept", "application/msgpack"}, {"Content-Type", "application/json"}};
  r.body = "{\"a\":1}";
  auto res = fetch(r);
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 201);
  EXPECT_EQ(res->body, "POST:{\"a\":1}");
  auto seen = server.requests();
  EXPECT_EQ(seen[0].header("accept").value_or(""), "application/msgpack");
  // The body {"a":1} is 7 bytes; the caller sets no length, so the client has to add it.
  EXPECT_EQ(seen[0].header("content-length").value_or(""), "7");
}

TEST(HttpClient, InflatesGzipAndDeflateBodies) {
  std::string big(100000, 'a');
  // Each 7th byte follows its position, so a lost or misplaced piece of the body would show, while
  // the text still compresses well.
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
  for (int mode : {0, 1}) {
    HttpServer server([&](const FakeRequest&) {
      FakeReply r = FakeReply::text(200, big);
      (mode == 0 ? r.gzip : r.deflate) = true;
      return r;
    });
    auto res = get(server.origin() + "/");
    ASSERT_TRUE(res.ok()) << res.error();
    EXPECT_EQ(res->body, big) << "mode " << mode;
  }
}

TEST(HttpClient, BodiesAboveTheCapFailAsReadErrors) {
  std::string body(5000, 'z');
  for (bool gz : {false, true}) {
    HttpServer server([&](const FakeRequest&) {
      FakeReply r = FakeReply::text(200, body);
      r.gzip = gz;
      return r;
    });
    HttpRequest r;
    r.url = server.origin() + "/";
    // 5000 equal bytes shrink far below 4096 under gzip, so the gzip round shows that the cap
    // counts inflated bytes.
    r.body_cap = 4096;
    auto res = fetch(r);
    ASSERT_FALSE(res.ok()) << "gzip " << gz;
    EXPECT_NE(res.error().find("read error"), std::string::npos) << res.error();
    EXPECT_NE(res.error().find("4096"), std::string::npos) << res.error();
    r.body_cap = 5000;
    EXPECT_TRUE(fetch(r).ok()) << "a body exactly at the cap passes";
  }
}

TEST(HttpClient, CorruptOrTruncatedCompressedBodiesFail) {
  HttpServer server([](const FakeRequest& q) {
    FakeReply r;
    r.headers.emplace_back("Content-Encoding", "gzip");
    std::string gz = fakes::gzip_bytes(std::string(4000, 'x'));
    // Half of a valid stream starts well and ends early; the other path is not gzip from its first
    // byte, though the header says so.
    r.body = q.path == "/short" ? gz.substr(0, gz.size() / 2) : "not gzip at all";
    return r;
  });
  for (const char* path : {"/short", "/corrupt"}) {
    auto res = get(server.origin() + path);
    ASSERT_FALSE(res.ok()) << path;
    EXPECT_NE(res.error().find("read error"), std::string::npos) << res.error();
  }
}

TEST(HttpClient, RedirectsKeepSecretsOnTheSameOriginOnly) {
  HttpServer other([](const FakeRequest&) { return FakeReply::text(200, "elsewhere"); });
  HttpServer server([&](const FakeRequest& q) {
    FakeReply r;
    if (q.path == "/same") {
      r.status = 302;
      // A path alone is resolved against the request's URL, so the origin stays the same.
      r.headers.emplace_back("Location", "/final?x=1");
    } else if (q.path == "/away") {
      r.status = 307;
      r.headers.emplace_back("Location", other.origin() + "/there");
    } else {
      r.body = "here";
    }
    return r;
  });
  // X-API-Key and Authorization are withheld from another origin without being listed. X-Mine is
  // named in secret_headers for the second request, in lower case, and is withheld there too,
  // while X-Custom goes along.
  std::vector<Header> hs{{"X-API-Key", "sekret"}, {"Authorization", "Bearer t"}, {"X-Custom", "c"},
                         {"X-Mine", "m"}};
  auto same = get(server.origin() + "/same", hs);
  ASSERT_TRUE(same.ok()) << same.error();
  EXPECT_EQ(same->body, "here");
  EXPECT_EQ(same->url, server.origin() + "/final?x=1");
  EXPECT_EQ(server.requests().back().header("x-api-key").value_or(""), "sekret");

  HttpRequest r;
  r.url = server.origin() + "/away";
  r.headers = hs;
  r.secret_headers = {"x-mine"};
  auto away = fetch(r);
  ASSERT_TRUE(away.ok()) << away.error();
  EXPECT_EQ(away->body, "elsewhere");
  EXPECT_EQ(away->url, other.origin() + "/there");
  auto there = other.requests().at(0);
  EXPECT_FALSE(there.header("x-api-key"));
  EXPECT_FALSE(there.header("authorization"));
  EXPECT_FALSE(there.header("x-mine"));
  EXPECT_EQ(there.header("x-custom").value_or(""), "c");
}

TEST(HttpClient, RedirectLoopsAndHttpsToHttpAreRefused) {
  HttpServer plain([](const FakeRequest&) { return FakeReply::text(200, "plain"); });
  auto pki = fakes::make_test_pki();
  HttpServer loop([](const FakeRequest& q) {
    FakeReply r;
    r.status = 301;
    // Each hop asks for a new path, /a, /ax, /axx, so the loop is caught by counting hops and not
    // by a repeated URL: the first request and five redirects make 6.
    r.headers.emplace_back("Location", q.path + "x");
    return r;
  });
  auto res = get(loop.origin() + "/a");
  ASSERT_FALSE(res.ok());
  EXPECT_NE(res.error().find("too many redirects"), std::string::npos) << res.error();
  EXPECT_EQ(loop.request_count(), 6u);

  HttpServer secure([&](const FakeRequest&) {
    FakeReply r;
    r.status = 302;
    r.headers.emplace_back("Location", plain.origin() + "/");
    return r;
  }, pki.server);
  HttpRequest r;
  r.url = secure.origin() + "/";
  // With the CA trusted the handshake succeeds, so the failure comes from the redirect itself;
  // `plain` must see no request.
  r.extra_ca_pem = pki.ca_pem;
  r.headers = {{"X-API-Key", "sekret"}};
  auto down = fetch(r);
  ASSERT_FALSE(down.ok());
  EXPECT_NE(down.error().find("https to http"), std::string::npos) << down.error();
  EXPECT_EQ(plain.request_count(), 0u);
}

TEST(HttpClient, TransportFailuresNameTheOriginButNeverTheQueryOrASecret) {
  // Filled in a fixed order: timeout, dropped connection, cut body, refused connection, bad
  // scheme, line break in the URL. The check of errors[3] depends on it.
  std::vector<std::string> errors;
  {
    HttpServer server([](const FakeRequest& q) {
      FakeReply r = FakeReply::text(200, std::string(1000, 'b'));
      if (q.path == "/slow") r.delay = 2s;
      if (q.path == "/drop") r.mode = FakeReply::Mode::Drop;
      if (q.path == "/cut") {
        r.mode = FakeReply::Mode::Truncate;
        r.truncate_at = 10;
      }
      return r;
    });
    HttpRequest slow;
    slow.url = server.origin() + "/slow?apikey=sekret";
    // Well under the 2 s delay, so the timeout comes first.
    slow.timeout = 200ms;
    auto timed = fetch(slow);
    ASSERT_FALSE(timed.ok());
    EXPECT_NE(timed.error().find("timed out after 200 ms"), std::string::npos) << timed.error();
    errors.push_back(timed.error());
    for (const char* p : {"/drop?apikey=sekret", "/cut?apikey=sekret"}) {
      auto res = get(server.origin() + p, {{"X-API-Key", "sekret"}});
      ASSERT_FALSE(res.ok()) << p;
      errors.push_back(res.error());
    }
  }
  // Started only to get a port, then stopped, so that a connection to it is refused.
  HttpServer closed([](const FakeRequest&) { return FakeReply{}; });
  std::string dead = closed.origin();
  closed.stop();
  auto refused = get(dead + "/x?apikey=sekret");
  ASSERT_FALSE(refused.ok());
  errors.push_back(refused.error());
  auto bad = get("ftp://127.0.0.1/x?apikey=sekret");
  ASSERT_FALSE(bad.ok());
  errors.push_back(bad.error());
  auto ctl = get("http://127.0.0.1:1/x\r\nX: y?apikey=sekret");
  ASSERT_FALSE(ctl.ok());
  errors.push_back(ctl.error());
  for (const auto& e : errors) {
    // Each of the six URLs carried apikey=sekret, and two requests sent the value as a header as
    // well; no error may repeat it.
    EXPECT_EQ(e.find("sekret"), std::string::npos) << e;
    EXPECT_EQ(e.find("apikey"), std::string::npos) << e;
    EXPECT_FALSE(e.empty());
  }
  EXPECT_NE(errors[3].find("127.0.0.1"), std::string::npos) << errors[3];
}

TEST(HttpClient, BodyErrorsCanComeWithTheReply) {
  HttpServer server([](const FakeRequest&) {
    FakeReply r = FakeReply::text(503, std::string(100, 'x'));
    r.mode = FakeReply::Mode::Truncate;
    r.truncate_at = 10;
    return r;
  });
  HttpRequest r;
  r.url = server.origin() + "/";
  // Without this option a broken body fails the whole call. With it the status survives, the body
  // is left empty, even though 10 bytes were sent, and body_error says why.
  r.deliver_body_errors = true;
  auto res = fetch(r);
  ASSERT_TRUE(res.ok()) << res.error();
  EXPECT_EQ(res->status, 503);
  EXPECT_TRUE(res->body.empty());
  ASSERT_TRUE(res->body_error.has_value());
  EXPECT_NE(res->body_error->find("reading the reply body failed"), std::string::npos) << *res->body_error;
  r.deliver_body_errors = false;
  EXPECT_FALSE(fetch(r).ok());
}

TEST(HttpClient, HeaderValuesWithLineBreaksAreRefused) {
  auto res = get("http://127.0.0.1:1/", {{"X-API-Key", "a\r\nInjected: 1"}});
  ASSERT_FALSE(res.ok());
  // The refused value must not be quoted in the error, since a header value can be a secret.
  EXPECT_EQ(res.error().find("Injected"), std::string::npos);
}

TEST(HttpClient, TlsVerifiesThePeerAndItsName) {
  auto pki = fakes::make_test_pki();
  HttpServer secure([](const FakeRequest&) { return FakeReply::text(200, "secret page"); }, pki.server);

  // No extra CA here, so the test authority is unknown and the handshake has to fail.
  auto untrusted = get(secure.origin() + "/");
  ASSERT_FALSE(untrusted.ok());
  EXPECT_NE(untrusted.error().find("TLS handshake"), std::string::npos) << untrusted.error();

  HttpRequest r;
  r.url = secure.origin() + "/";
  r.extra_ca_pem = pki.ca_pem;
  auto trusted = fetch(r);
  ASSERT_TRUE(trusted.ok()) << trusted.error();
  EXPECT_EQ(trusted->body, "secret page");

  // Same CA, but a certificate issued for another name.
  auto wrong = fakes::make_test_pki({"DNS:elsewhere.test"});
  HttpServer misnamed([](const FakeRequest&) { return FakeReply::text(200, "x"); }, wrong.server);
  r.url = misnamed.origin() + "/";
  // Trusting this CA leaves the name as the only thing wrong.
  r.extra_ca_pem = wrong.ca_pem;
  auto mismatch = fetch(r);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_NE(mismatch.error().find("TLS handshake"), std::string::npos) << mismatch.error();
}

TEST(HttpClient, StatusTexts) {
  EXPECT_EQ(status_text(403), "403 Forbidden");
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(429), "429 Too Many Requests");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  // Codes without a known text keep their number, even in the 2xx range, as with 299.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
}

TEST(Url, BuildsQueriesWithUnsafeBytesEncoded) {
  struct Case {
    std::string value;
    std::string encoded;
  };
  // "/" and ":" stay as they are in a query value, while "&", "=", "#", "+" and "%" could change
  // its meaning and are escaped. CR and LF become %0D%0A, so a value can't start a new header
  // line. An empty value keeps its "symbol=".
  const std::vector<Case> cases = {
      {"btc/usd", "btc/usd"},
      {"binancef:btc/usd", "binancef:btc/usd"},
      {"a&b=c", "a%26b%3Dc"},
      {"x#y", "x%23y"},
      {"two words", "two%20words"},
      {"1+1", "1%2B1"},
      {"line\r\nX-Evil: 1", "line%0D%0AX-Evil:%201"},
      {"100%", "100%25"},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto u = build_url("http://127.0.0.1:8080", "/api/v1/candles", {{"symbol", c.value}, {"tf", "1m"}});
    ASSERT_TRUE(u.ok()) << u.error();
    EXPECT_EQ(*u, "http://127.0.0.1:8080/api/v1/candles?symbol=" + c.encoded + "&tf=1m") << c.value;
  }
  auto base_path = build_url("https://host.example/prefix", "/api/v1/markets");
  ASSERT_TRUE(base_path.ok());
  // A path in the base is kept and the new path follows it.
  EXPECT_EQ(*base_path, "https://host.example/prefix/api/v1/markets");
  for (const char* bad : {"http://host\r\n.example", "http://ho st", "ftp://host", "not a url", ""})
    EXPECT_FALSE(build_url(bad, "/x").ok()) << bad;
  // The origin keeps the port and drops path and query.
  EXPECT_EQ(url_origin("https://h.example:8443/p?q=secret"), "https://h.example:8443");
}

}  // namespace
}  // namespace ordvane::net
