// The backend's layer table (src/layers.txt) and the check of every
// `#include "..."` line under src/ against it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ordvane::layers {

// One line of the table: a folder of src/ and the folders its files may include.
struct Layer {
  std::string folder;
  std::vector<std::string> deps;
};

// The lines in file order, ground floor first.
using Table = std::vector<Layer>;

// Reads "folder: dep dep ..." lines ('#' starts a comment). A malformed line,
// a folder named twice, or a dependency that is not a folder on a line above
// (which keeps the table free of cycles) is added to `problems`.
Table parse_table(std::string_view text, std::vector<std::string>& problems);

// Source texts by path under src/ ("net/url.h", "main.cpp").
using Sources = std::map<std::string, std::string>;

// Every .h and .cpp file under `src`.
Sources read_sources(const std::filesystem::path& src);

// The problems found, one line each: a file in a folder the table does not
// name, a table folder with no files, a quoted include that names no file under
// src/, an include of a folder that is not among the including folder's
// dependencies (up the stack or sideways), and any cycle of includes between
// files. Files directly in src/ (the process entry) may include any folder.
std::vector<std::string> check(const Table& table, const Sources& sources);

}  // namespace ordvane::layers
