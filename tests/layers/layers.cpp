/*
 * Parses the layer table and reports where source files break it. The table's text becomes layers
 * in file order, and that order ranks folders as above or below each other. The check walks the
 * sources in path order, tests their quoted includes against the including folder's dependencies
 * and collects the same includes as a graph, which is then searched for cycles. Problems are
 * gathered as text instead of stopping at the first one, so the order of the passes fixes the
 * order of the report.
 */
#include "layers.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

namespace ordvane::layers {

namespace {

// The pointer leads into `table`, so it holds only until the table grows.
const Layer* find_layer(const Table& table, const std::string& folder) {
  for (const auto& l : table)
    if (l.folder == folder) return &l;
  return nullptr;
}

// A folder not in the table gets size(), which ranks it above each listed one.
std::size_t position_of(const Table& table, const std::string& folder) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].folder == folder) return i;
  return table.size();
}

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out.empty() ? "nothing" : out;
}

using Graph = std::map<std::string, std::vector<std::string>>;

// Each cycle once, as "a -> b -> a" starting from its smallest file.
std::vector<std::string> cycles_of(const Graph& graph) {
  // Depth-first search: Open files are on the current path, so an include of an Open file closes a
  // cycle, and Done files are not entered again. New must stay first, because mark[next] creates
  // missing entries with value 0.
  enum class Mark { New, Open, Done };
  std::map<std::string, Mark> mark;
  std::vector<std::string> path;
  std::set<std::string> found;
  std::function<void(const std::string&)> visit = [&](const std::string& file) {
    mark[file] = Mark::Open;
    path.push_back(file);
    if (auto it = graph.find(file); it != graph.end()) {
      for (const auto& next : it->second) {
        if (mark[next] == Mark::Open) {
          // The cycle is the tail of the path from `next` on, turned so its smallest file leads;
          // the set then drops repeats. With path a, c, b and b including c, the tail c, b becomes
          // "b -> c -> b".
          std::vector<std::string> cycle(std::find(path.begin(), path.end(), next), path.end());
          std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
          std::string text;
          for (const auto& f : cycle) text += f + " -> ";
          found.insert(text + cycle.front());
        } else if (mark[next] == Mark::New) {
          visit(next);
        }
      }
    }
    path.pop_back();
    mark[file] = Mark::Done;
  };
  for (const auto& [file, _] : graph)
    if (mark[file] == Mark::New) visit(file);
  return {found.begin(), found.end()};
}

}  // namespace

Table parse_table(std::string_view text, std::vector<std::string>& problems) {
  static const std::regex line_re(R"(^\s*([A-Za-z0-9_]+):(.*)$)");
  Table table;
  std::istringstream in{std::string(text)};
  std::string line;
  // n counts blank and comment lines too, so the reported number fits the file.
  for (int n = 1; std::getline(in, line); ++n) {
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = "layers.txt:" + std::to_string(n) + ": ";
    std::smatch m;
    if (!std::regex_match(line, m, line_re)) {
      problems.push_back(where + "expected \"folder: dependencies\"");
      continue;
    }
    Layer layer{m[1], {}};
    if (find_layer(table, layer.folder)) {
      problems.push_back(where + layer.folder + " is named twice");
      continue;
    }
    std::istringstream words(m[2].str());
    // The layer joins the table only after this loop, so a folder naming itself is refused like an
    // unknown one. A bad dependency is left out, but the layer is kept with the rest.
    for (std::string dep; words >> dep;) {
      if (!find_layer(table, dep))
        problems.push_back(where + layer.folder + " names " + dep + ", which is not a folder on a line above");
      else
        layer.deps.push_back(dep);
    }
    table.push_back(std::move(layer));
  }
  return table;
}

Sources read_sources(const std::filesystem::path& src) {
  Sources out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Keys use forward slashes, as `check` splits them at '/' and compares them with include text.
    out[entry.path().lexically_relative(src).generic_string()] = text.str();
  }
  return out;
}

std::vector<std::string> check(const Table& table, const Sources& sources) {
  static const std::regex include_re(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> problems;
  std::set<std::string> folders_with_files;
  Graph graph;
  for (const auto& [path, text] : sources) {
    const auto slash = path.find('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
    const Layer* own = nullptr;
    if (!folder.empty()) {
      own = find_layer(table, folder);
      if (!own) {
        problems.push_back("src/" + path + ": the folder " + folder + " is not in the layer table");
        continue;
      }
      folders_with_files.insert(folder);
    }
    std::istringstream lines(text);
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include_re)) continue;
      const std::string target = m[1];
      const std::string where = "src/" + path + ":" + std::to_string(n) + ": includes \"" + target + "\"";
      // Targets are looked up from src/, so a path relative to the including file counts as
      // missing.
      if (!sources.count(target)) {
        problems.push_back(where + ", which names no file under src/");
        continue;
      }
      // The edge is stored before the layer rules, so refused includes and those of the process
      // entry still count for cycles.
      graph[path].push_back(target);
      if (!own) continue;  // the process entry may include any folder
      const auto target_slash = target.find('/');
      if (target_slash == std::string::npos) {
        problems.push_back(where + ": a folder's file includes the process entry's");
        continue;
      }
      const std::string target_folder = target.substr(0, target_slash);
      if (target_folder == folder ||
          std::find(own->deps.begin(), own->deps.end(), target_folder) != own->deps.end())
        continue;
      // The include is already refused here; the positions only choose the wording.
      const bool up = position_of(table, target_folder) > position_of(table, folder);
      problems.push_back(where + ": " + target_folder + (up ? " sits above " : " is not a dependency of ") + folder +
                         " in the layer table (" + folder + " may include " + joined(own->deps) + ")");
    }
  }
  for (const auto& layer : table)
    if (!folders_with_files.count(layer.folder))
      problems.push_back("src/" + layer.folder + " is in the layer table but holds no source file");
  for (const auto& cycle : cycles_of(graph)) problems.push_back("include cycle: " + cycle);
  return problems;
}

}  // namespace ordvane::layers
