// URL building with proper percent-encoding (Boost.URL underneath).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"

namespace ordvane::net {

struct QueryParam {
  std::string key;
  std::string value;
};

// BASE followed directly by PATH (nothing added or removed between them), then
// the query in the given order. Keys and values are percent-encoded wherever a
// byte is not safe inside a query value (`&`, `=` in keys, `#`, `+`, spaces,
// controls, non-ASCII); `/`, `:` and the other plain characters stay as they are.
// Fails for a base with control characters or spaces, or that is no absolute
// http(s) URL once joined.
Outcome<std::string> build_url(std::string_view base, std::string_view path,
                               const std::vector<QueryParam>& query = {});

// Percent-encodes one query value by the rule above.
std::string encode_query_value(std::string_view value);

// Every byte outside A-Z, a-z, 0-9 and "-._~" as %XX (upper-case hex): the
// strict encoding of one URL component.
std::string encode_component(std::string_view text);

// "scheme://host[:port]" of an absolute URL, or empty when it does not parse;
// used in error texts so that queries never appear there.
std::string url_origin(std::string_view url);

}  // namespace ordvane::net
