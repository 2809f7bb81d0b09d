// Strict reading of JSON documents on top of simdjson's DOM: the document must
// be valid UTF-8 with nothing but white space after it, and an object that
// names a key twice is refused.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <simdjson.h>

#include "core/outcome.h"

namespace ordvane::economic_calendar::strict {

using Element = simdjson::dom::element;
using Type = simdjson::dom::element_type;

// Holds the parser whose tape the elements point into.
class Document {
 public:
  // The failure text is the reader's description; a document nested deeper
  // than 128 levels is refused before it is parsed.
  Outcome<Element> parse(std::string_view text);

 private:
  simdjson::dom::parser parser_;
  simdjson::padded_string input_;
};

// The element as an array or object (its type checked by the caller). Returned
// by value: the simdjson result they come from is a temporary.
inline simdjson::dom::array as_array(Element e) {
  simdjson::dom::array a;
  if (e.get_array().get(a)) return {};
  return a;
}
inline simdjson::dom::object as_object(Element e) {
  simdjson::dom::object o;
  if (e.get_object().get(o)) return {};
  return o;
}

// "a string", "a number", ... for error texts.
std::string_view type_name(Type t);

// Calls f(key, value) for each member in order; fails on a repeated key or
// passes on the first failure f returns.
template <class F>
Outcome<void> each_member(simdjson::dom::object object, F&& f) {
  std::unordered_set<std::string_view> seen;
  for (auto field : object) {
    if (!seen.insert(field.key).second) return fail("duplicate key `" + std::string(field.key) + "`");
    if (auto r = f(field.key, field.value); !r) return r;
  }
  return {};
}

// A document that is one array, each element read by `read` (giving an
// Outcome<T>); the first failure names its element.
template <class T, class Read>
Outcome<std::vector<T>> parse_array(std::string_view text, Read&& read) {
  Document doc;
  auto root = doc.parse(text);
  if (!root) return fail(root.error());
  if (root->type() != Type::ARRAY)
    return fail("the reply is " + std::string(type_name(root->type())) + ", expected an array");
  std::vector<T> out;
  std::size_t i = 0;
  for (Element item : as_array(root.value())) {
    auto value = read(item);
    if (!value) return fail("element " + std::to_string(i) + ": " + value.error());
    out.push_back(std::move(value).value());
    ++i;
  }
  return out;
}

}  // namespace ordvane::economic_calendar::strict
