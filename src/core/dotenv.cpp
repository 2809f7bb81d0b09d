/*
 * Finds the nearest acceptable .env file from the working directory upwards, parses it and adds
 * its variables to the process environment. The parser makes one pass over the text and expands $
 * references from earlier lines first, then through the caller's lookup. It stops at the first
 * malformed line but keeps what came before, whereas a file whose expansion passes the cap is
 * dropped whole by the loader.
 */
#include "core/dotenv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace ordvane {

namespace {

bool is_key_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Good for a single run(). It keeps a view of the text and a reference to the lookup, so both must
// outlive it.
class Parser {
 public:
  Parser(std::string_view text, const std::function<std::optional<std::string>(const std::string&)>& lookup)
      : s_(text), lookup_(lookup) {}

  DotenvParse run() {
    DotenvParse out;
    // Skips a UTF-8 byte order mark, which would otherwise make the first key malformed.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
    while (i_ < s_.size()) {
      skip_blanks();
      if (i_ >= s_.size()) break;
      char c = s_[i_];
      if (c == '\n' || c == '\r') { ++i_; continue; }
      if (c == '#') { skip_line(); continue; }
      auto kv = parse_line();
      // Tested before the empty result, since passing the cap also makes parse_line return
      // nothing.
      if (too_large_) {
        out.too_large = true;
        out.complete = false;
        break;
      }
      if (!kv) { out.complete = false; break; }
      // Counts finished values towards the cap. With A of 10 bytes, B=$A$A and C=$B$B, the total
      // goes 10, 30, 70.
      expanded_ += kv->second.size();
      defined_[kv->first] = kv->second;
      out.vars.push_back(std::move(*kv));
    }
    return out;
  }

 private:
  void skip_blanks() { while (i_ < s_.size() && is_blank(s_[i_])) ++i_; }
  void skip_line() { while (i_ < s_.size() && s_[i_] != '\n') ++i_; }
  bool at_line_end() const { return i_ >= s_.size() || s_[i_] == '\n' || s_[i_] == '\r'; }

  // Substitutions may double a value on every line: the values of the file
  // together stay below the cap.
  bool room_for(const std::string& value, std::size_t more) {
    if (expanded_ + value.size() + more > kMaxDotenvExpanded) too_large_ = true;
    return !too_large_;
  }

  // Values from the file come before the lookup, and the latest definition of a repeated key is
  // used.
  std::optional<std::string> resolve(const std::string& name) {
    if (auto it = defined_.find(name); it != defined_.end()) return it->second;
    return lookup_ ? lookup_(name) : std::nullopt;
  }

  bool append(std::string& out, const std::string& value) {
    if (!room_for(out, value.size())) return false;
    out += value;
    return true;
  }

  // After "$": "{NAME}" or NAME. Returns false on a malformed "${" or past the cap.
  bool substitute(std::string& out) {
    if (i_ < s_.size() && s_[i_] == '{') {
      std::size_t close = s_.find('}', i_);
      if (close == std::string_view::npos) return false;
      // The braced name is taken as it stands, so ${a.b} can reach a key containing a dot.
      std::string name(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
      return append(out, resolve(name).value_or(""));
    }
    std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) ++i_;
    // A $ with no name after it stays literal. The bare form stops at a dot: $a.b expands a and
    // then adds ".b".
    if (start == i_) { out += '$'; return true; }
    return append(out, resolve(std::string(s_.substr(start, i_ - start))).value_or(""));
  }

  // Reads one assignment and stops at the line end, which run() then skips. An empty result means
  // malformed input or an expansion past the cap.
  std::optional<std::pair<std::string, std::string>> parse_line() {
    if (s_.substr(i_, 7) == "export " || s_.substr(i_, 7) == "export\t") {
      i_ += 7;
      skip_blanks();
    }
    std::size_t start = i_;
    while (i_ < s_.size() && is_key_char(s_[i_])) ++i_;
    if (start == i_) return std::nullopt;
    std::string key(s_.substr(start, i_ - start));
    skip_blanks();
    if (i_ >= s_.size() || s_[i_] != '=') return std::nullopt;
    ++i_;
    skip_blanks();
    std::string value;
    if (i_ < s_.size() && s_[i_] == '\'') {
      // Single quotes keep everything verbatim, including line breaks, backslashes and $.
      std::size_t close = s_.find('\'', i_ + 1);
      if (close == std::string_view::npos) return std::nullopt;
      value = std::string(s_.substr(i_ + 1, close - i_ - 1));
      i_ = close + 1;
    } else if (i_ < s_.size() && s_[i_] == '"') {
      ++i_;
      bool closed = false;
      // No line-end test here, so a double-quoted value may span lines. An unknown escape makes
      // the line malformed.
      while (i_ < s_.size()) {
        char c = s_[i_++];
        if (c == '"') { closed = true; break; }
        if (c == '\\') {
          if (i_ >= s_.size()) return std::nullopt;
          char e = s_[i_++];
          switch (e) {
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '\\': case '"': case '\'': case '$': value += e; break;
            default: return std::nullopt;
          }
        } else if (c == '$') {
          if (!substitute(value)) return std::nullopt;
        } else {
          value += c;
        }
      }
      if (!closed) return std::nullopt;
    } else {
      while (!at_line_end()) {
        char c = s_[i_];
        // A # opens a comment only at the start of the value or after a blank: b#c is kept whole,
        // while b #c gives b.
        if (c == '#' && (value.empty() || is_blank(value.back()))) break;
        if (c == '"' || c == '\'') return std::nullopt;
        ++i_;
        if (c == '\\') {
          if (at_line_end()) return std::nullopt;
          // Outside quotes a backslash just makes the next character literal, so \n yields the
          // letter n, not a line break.
          value += s_[i_++];
        } else if (c == '$') {
          if (!substitute(value)) return std::nullopt;
        } else {
          value += c;
        }
      }
      while (!value.empty() && is_blank(value.back())) value.pop_back();
    }
    // Only blanks or a comment may follow on the line.
    skip_blanks();
    if (i_ < s_.size() && s_[i_] == '#') skip_line();
    // Rejects text after a closing quote, as in A="b"c.
    if (!at_line_end()) return std::nullopt;
    return std::make_pair(std::move(key), std::move(value));
  }

  std::string_view s_;
  std::size_t i_ = 0;
  const std::function<std::optional<std::string>(const std::string&)>& lookup_;
  std::map<std::string, std::string> defined_;
  std::size_t expanded_ = 0;
  bool too_large_ = false;
};

// Requires the effective user as owner and no write permission for group or others: mode 0644
// passes, 0664 does not. stat follows links, so the target is what gets judged.
bool trustworthy(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  if (st.st_uid != ::geteuid()) return false;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return true;
}

}  // namespace

DotenvParse parse_dotenv(std::string_view text,
                         const std::function<std::optional<std::string>(const std::string&)>& lookup) {
  return Parser(text, lookup).run();
}

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec);
  if (ec) return std::nullopt;
  while (true) {
    fs::path candidate = dir / ".env";
    // A candidate that fails either test does not end the search; the walk goes on to the parent
    // folder.
    if (fs::is_regular_file(candidate, ec) && trustworthy(candidate)) return candidate;
    // The root is its own parent, which ends the loop.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

// A file that is absent or cannot be opened is passed over silently.
void load_dotenv_from(const std::filesystem::path& start) {
  auto file = find_dotenv(start);
  if (!file) return;
  std::ifstream in(*file, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  auto env_lookup = [](const std::string& name) -> std::optional<std::string> {
    if (const char* v = std::getenv(name.c_str())) return std::string(v);
    return std::nullopt;
  };
  DotenvParse parsed = parse_dotenv(text.str(), env_lookup);
  if (parsed.too_large) {
    std::fprintf(stderr, "%s: skipped, its values expand past %zu bytes\n", file->c_str(), kMaxDotenvExpanded);
    return;
  }
  // The final 0 keeps variables that are already set, so the real environment wins over the file.
  // setenv is not safe against concurrent getenv calls, and run_with loads the file before it
  // creates the context thread.
  for (const auto& [k, v] : parsed.vars) ::setenv(k.c_str(), v.c_str(), 0);
}

void load_dotenv() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (!ec) load_dotenv_from(cwd);
}

}  // namespace ordvane
