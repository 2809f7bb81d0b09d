/*
 * Keeps a JSON object that maps window labels to records, and converts a size argument to logical
 * pixels. Loading and saving both start from read_all, which answers a missing, unparsable or
 * non-object file with an empty object, so damage reads as "nothing saved" and not as an error.
 * Saving reads the whole object, replaces one record and writes everything back.
 */
#include "shell/window_state.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/fsutil.h"

namespace ordvane {

using json = nlohmann::json;

namespace {

json read_all(const std::filesystem::path& dir) {
  auto text = read_whole_file(dir / kWindowStateFile);
  if (!text) return json::object();
  // The false argument turns exceptions off: bad text gives a discarded value, which is no object
  // and so ends as the empty one.
  json j = json::parse(*text, nullptr, false);
  return j.is_object() ? j : json::object();
}

}  // namespace

std::optional<WindowState> load_window_state(const std::filesystem::path& dir, const std::string& label) {
  json all = read_all(dir);
  auto it = all.find(label);
  if (it == all.end() || !it->is_object()) return std::nullopt;
  const json& r = *it;
  WindowState s;
  // Returns false and leaves `out` untouched when the key is absent or not an integer; 800.0
  // counts as absent.
  auto whole = [&](const char* k, int& out) {
    auto v = r.find(k);
    if (v == r.end() || !v->is_number_integer()) return false;
    out = v->get<int>();
    return true;
  };
  auto flag = [&](const char* k, bool& out) {
    if (auto v = r.find(k); v != r.end() && v->is_boolean()) out = v->get<bool>();
  };
  // A record without a positive width and height is dropped whole, while a missing position or
  // flag just keeps its default from WindowState.
  if (!whole("width", s.width) || !whole("height", s.height) || s.width <= 0 || s.height <= 0) return std::nullopt;
  whole("x", s.x);
  whole("y", s.y);
  flag("maximized", s.maximized);
  flag("visible", s.visible);
  flag("decorated", s.decorated);
  flag("fullscreen", s.fullscreen);
  return s;
}

Outcome<void> save_window_state(const std::filesystem::path& dir, const std::string& label,
                                const WindowState& s) {
  if (auto made = create_folders(dir); !made) return made;
  // Read again at each save so the other labels survive; after a damaged file only this label is
  // written.
  json all = read_all(dir);
  all[label] = {{"width", s.width},         {"height", s.height},   {"x", s.x},
                {"y", s.y},                 {"maximized", s.maximized}, {"visible", s.visible},
                {"decorated", s.decorated}, {"fullscreen", s.fullscreen}};
  return write_file_atomic(dir / kWindowStateFile, all.dump(2), 0600);
}

std::pair<int, int> window_size_arg(const nlohmann::json& args, double scale) {
  // The size may also be given bare, without the "value" wrapper.
  const nlohmann::json* v = args.contains("value") ? &args["value"] : &args;
  double divide = 1;
  if (v->is_object() && v->contains("Logical")) {
    v = &(*v)["Logical"];
  } else if (v->is_object() && v->contains("Physical")) {
    v = &(*v)["Physical"];
    divide = scale > 0 ? scale : 1;
  }
  if (!v->is_object() || !v->contains("width") || !v->contains("height") || !(*v)["width"].is_number() ||
      !(*v)["height"].is_number())
    throw CommandError("invalid args: expected a size");
  // Fractions are cut off and the result is at least 1: physical 1001 at scale 2 gives 500, and 0
  // gives 1.
  return {std::max(1, int((*v)["width"].get<double>() / divide)), std::max(1, int((*v)["height"].get<double>() / divide))};
}

}  // namespace ordvane
