/*
 * Runs the desktop window: a GTK window around a WebKit view whose pages come from the
 * application's assets over a custom URI scheme. A page's call arrives as a keyed string, is
 * checked and parsed, goes to the shell's command dispatch, and its result returns as a script
 * evaluated in the page; events from the dispatcher take that same way back. The callbacks share
 * one Bridge, whose window and view pointers turn null when the window is destroyed, so late
 * replies and queued work find nothing to touch. The window pointers belong to the main thread,
 * and calls from elsewhere are queued onto it. Teardown after the main loop follows a fixed order.
 */
#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "core/json_guard.h"
#include "core/settings.h"
#include "shell/assets.h"
#include "shell/csp.h"
#include "shell/gtk_dialogs.h"
#include "shell/plugin_modules.h"
#include "shell/window_state.h"

namespace ordvane {

namespace {

// The trailing slash ends the host part, so a longer host name that merely begins with the same
// text does not match the prefix.
const std::string kOriginPrefix = std::string(kAppOrigin) + "/";

// A null address, as the view has before its first load, counts as not the program's own.
bool is_app_uri(const char* uri) { return uri && std::string_view(uri).starts_with(kOriginPrefix); }

std::string random_hex(std::size_t bytes) {
  std::random_device rd;
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes; ++i) {
    // Each byte becomes two digits, high half first: 0xA7 gives "a7". The result is therefore
    // twice `bytes` characters long.
    unsigned v = rd() & 0xFF;
    out.push_back(digits[v >> 4]);
    out.push_back(digits[v & 15]);
  }
  return out;
}

// The page side of the bridge, run first in the top frame of the program's own
// pages only: every message it posts carries a per-launch key, so a frame of
// another origin, which has its own handler object and cannot read this one,
// posts messages that the backend drops.
std::string bridge_guard_script(const std::string& key) {
  // The original function is bound before it is replaced, or the wrapper would have nothing to
  // call. The property is neither writable nor configurable, so later page scripts cannot swap it
  // out. The key goes into a quoted literal without escaping, which holds because it is made of
  // hex digits. The page must pass JSON text: String(m) turns a plain object into "[object
  // Object]", which does not parse.
  return "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.ordvane;"
         "if(!h)return;var post=h.postMessage.bind(h);"
         "Object.defineProperty(h,'postMessage',{value:function(m){return post('" +
         key + "'+String(m));},writable:false,configurable:false});})();";
}

// Everything the window's callbacks share. Main-thread only, except post(),
// which any thread may call.
struct Bridge {
  // These three are borrowed from the arguments of run_window and are not freed here.
  Dispatcher* app = nullptr;
  const ShellBuilder* shell = nullptr;
  const WindowHooks* hooks = nullptr;
  std::string key;
  // Cleared together with `view` by the destroy handler; window commands test it on the main
  // thread before they run.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;  // null once the window is gone
  std::unique_ptr<WindowControl> control;  // handed to the hooks; lives as long as the bridge

  // Evaluates a script in the page on the main thread.
  static void post(const std::shared_ptr<Bridge>& self, std::string script) {
    // The job holds its own reference to the bridge, so a script still queued after the other
    // owners let go can read `view`.
    struct Job {
      std::shared_ptr<Bridge> bridge;
      std::string script;
    };
    auto* job = new Job{self, std::move(script)};
    // Runs the function at once if the calling thread owns the main context, and otherwise queues
    // it there. The last argument deletes the job in both cases.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* j = static_cast<Job*>(data);
          // Tested here and not when the job is made, because the window can close while the job
          // waits in the queue.
          if (j->bridge->view)
            webkit_web_view_evaluate_javascript(j->bridge->view, j->script.c_str(), -1, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<Job*>(data); });
  }
};

std::string reply_script(double id, CallResult r) {
  // The success value is already JSON text. The error is quoted as a JSON string, with invalid
  // UTF-8 replaced, since the default handler would throw on it.
  const std::string value = r.ok ? result_json_text(std::move(r.value))
                                 : json(r.error).dump(-1, ' ', false, json::error_handler_t::replace);
  // The result is an ordinary call expression: id 7 with the value {"a":1} ends in reply(7.0,
  // true, {"a":1}). The leading test makes it do nothing on a page that has not set up its bridge
  // object.
  const std::string head = "window.__ordvane_bridge && window.__ordvane_bridge.reply(" + json(id).dump() + ", " +
                           (r.ok ? "true" : "false") + ", ";
  std::string script;
  // The extra 1 is for the closing parenthesis, so a large result is appended without growing the
  // buffer.
  script.reserve(head.size() + value.size() + 1);
  script.append(head).append(value).push_back(')');
  return script;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto& self = *static_cast<std::shared_ptr<Bridge>*>(data);
  // The key shows which script posted the message; this shows that the view still displays one of
  // the program's pages.
  if (!self->view || !is_app_uri(webkit_web_view_get_uri(self->view))) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* raw = jsc_value_to_string(value);
  std::string text(raw ? raw : "");
  g_free(raw);
  if (!text.starts_with(self->key)) return;  // not from the program's own top frame
  // With a 32-character key the JSON starts at offset 32. This is a view into `text`, which must
  // stay alive and unchanged through both parses below.
  const std::string_view body = std::string_view(text).substr(self->key.size());
  // Nesting is bounded before anything copies the value, and keys given twice
  // are noted for the argument decoder.
  auto parsed = parse_args_text(body);
  // Separates excessive nesting, which can still be answered, from any other parse error, which
  // leaves `msg` null and is dropped at the object test below.
  const bool too_deep = !parsed && parsed.error() == too_deep_text();
  json msg;
  if (parsed) {
    msg = std::move(parsed->value);
  } else if (too_deep) {
    // Only the call's own fields, to answer it: every nested value is left out.
    msg = json::parse(
        body,
        [](int depth, json::parse_event_t e, json&) {
          // The outermost object starts at depth 0 and is kept; an object or array starting deeper
          // is discarded. From {"id":4,"cmd":"x","args":{...}} the id and the command survive. The
          // final `false` makes bad JSON yield a discarded value instead of an exception.
          return depth == 0 || (e != json::parse_event_t::object_start && e != json::parse_event_t::array_start);
        },
        false);
  }
  // Without a numeric id the page has no call to match an answer to, so the message is dropped
  // silently.
  if (!msg.is_object() || !msg.contains("id") || !msg["id"].is_number()) return;
  // JavaScript numbers are doubles, so the id goes back with the value it came with.
  double id = msg["id"].get<double>();
  std::shared_ptr<Bridge> bridge = self;
  // The callback owns a reference to the bridge, so it may be called late or from another thread;
  // post() moves the work to the main thread and drops it once the view is gone.
  Reply reply = [bridge, id](CallResult r) { Bridge::post(bridge, reply_script(id, std::move(r))); };
  auto cmd = msg.find("cmd");
  if (cmd == msg.end() || !cmd->is_string()) {
    reply(CallResult::failure("the call names no command"));
    return;
  }
  std::string name = cmd->get<std::string>();
  // Returning here also guarantees that `parsed` holds a value in the code below, which
  // dereferences it.
  if (too_deep) {
    reply(CallResult::failure("command " + name + " received arguments " + too_deep_text()));
    return;
  }
  Payload payload;
  // Paths are made relative to the arguments: args, a, b becomes a, b. A repeat outside `args`, or
  // of `args` itself, is not passed on.
  for (auto& path : parsed->repeated)
    if (path.size() > 1 && path.front() == "args") payload.repeated.emplace_back(path.begin() + 1, path.end());
  // Missing or null arguments are accepted and leave the payload's value as it was constructed.
  if (auto args = msg.find("args"); args != msg.end() && !args->is_null()) {
    if (!args->is_object()) {
      reply(CallResult::failure("command " + name + " expected a JSON object of arguments"));
      return;
    }
    payload.value = std::move(*args);
  }
  shell_invoke(*self->app, *self->shell, name, std::move(payload), std::move(reply));
}

// What the asset handler serves from: the application's assets, under one policy made
// when the scheme is registered.
struct AssetSource {
  // The context owns this object and deletes it when the scheme registration ends; the dispatcher
  // is borrowed and must live until then.
  const Dispatcher* app;
  std::string csp;
};

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const AssetSource*>(data);
  const AssetSet* set = source.app->context().assets;
  // Failing the request explicitly ends the load; returning without finishing it would leave the
  // page waiting.
  if (!is_app_uri(webkit_uri_scheme_request_get_uri(request)) || !set) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetResponse asset = map_asset_request(*set, path ? path : "/");
  // The body moves to the heap so that the byte buffer can wrap it without a copy. The buffer's
  // free function deletes the string when its last reference goes, which may be after this handler
  // returns.
  auto* body = new std::string(std::move(asset.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, asset.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", source.csp.c_str());
  soup_message_headers_append(headers, "Content-Type", asset.mime.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These drop only the references taken here; WebKit keeps its own for as long as it is still
  // reading the stream.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Hands a link to the opener plugin, which refuses schemes outside its scope.
void open_outside(const std::shared_ptr<Bridge>& self, const char* uri) {
  if (!uri) return;
  Payload payload;
  payload.value = {{"url", uri}};
  // The result is ignored, as no page call is waiting for it.
  shell_invoke(*self->app, *self->shell, "plugin:opener|open_url", std::move(payload), [](CallResult) {});
}

// The window shows only the program's own pages in its top frame: a link to
// anything else (a new-window link, or a clicked link leaving the origin) goes
// to the system's browser instead.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto& self = *static_cast<std::shared_ptr<Bridge>*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Returning FALSE leaves the decision to WebKit, while ignoring it and returning TRUE cancels
  // the action. A request for a new window is cancelled even for one of the program's own
  // addresses, in which case nothing opens.
  bool outside = !is_app_uri(uri);
  // Navigation is cancelled only for a clicked link that leaves the origin. Reloads, script
  // navigation and links within the program pass through, and on_uri_changed catches those that
  // change the top page's address to an outside one.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      !(outside && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED))
    return FALSE;
  if (outside) open_outside(self, uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Any other way out of the origin (a script setting location, a dropped file)
// brings the entry page back.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* uri = webkit_web_view_get_uri(view);
  // Loading the entry page changes the address and fires this handler again; that second call
  // stops here, so there is no loop.
  if (!uri || is_app_uri(uri)) return;
  webkit_web_view_stop_loading(view);
  webkit_web_view_load_uri(view, (kOriginPrefix + "index.html").c_str());
}

// The window's commands, run on the main thread.
class GtkWindowOps final : public WindowOps, public std::enable_shared_from_this<GtkWindowOps> {
 public:
  GtkWindowOps(std::shared_ptr<Bridge> b, std::filesystem::path state_dir, std::string label)
      : bridge_(std::move(b)), state_dir_(std::move(state_dir)), label_(std::move(label)) {}

  // Copies the command and arguments into a job, so the caller may be on any thread and need not
  // wait. The reply is called from the main thread.
  void call(const std::string& command, const json& args, Reply reply) override {
    struct Job {
      std::shared_ptr<GtkWindowOps> self;
      std::string command;
      json args;
      Reply reply;
    };
    // shared_from_this() needs the object to be owned by a shared_ptr, as run_window makes it; the
    // job's reference keeps it alive until the command has run.
    auto* job = new Job{shared_from_this(), command, args, std::move(reply)};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          // Takes ownership first, so every return below frees the job.
          std::unique_ptr<Job> j(static_cast<Job*>(data));
          GtkWidget* w = j->self->bridge_->window;
          if (!w) {
            j->reply(CallResult::failure("window " + j->command + ": the window is closed"));
            return G_SOURCE_REMOVE;
          }
          // An exception must not unwind through GLib's C frames, so a rejected argument or an
          // unknown command becomes a failed reply.
          try {
            j->reply(CallResult::success(j->self->run(GTK_WINDOW(w), j->command, j->args)));
          } catch (const std::exception& e) {
            j->reply(CallResult::failure(e.what()));
          }
          return G_SOURCE_REMOVE;
        },
        job);
  }

  // Sizes and positions here are GTK's logical pixels, unlike the scaled values that run() reports
  // to the page. save() writes them and restore() hands them back to GTK unchanged.
  WindowState current(GtkWindow* w) const {
    WindowState s;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // There is no GDK window before the widget is realized, and no state flags are assumed then.
    GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    s.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
    s.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    s.visible = gtk_widget_get_visible(GTK_WIDGET(w));
    s.decorated = gtk_window_get_decorated(w);
    gtk_window_get_size(w, &s.width, &s.height);
    gtk_window_get_position(w, &s.x, &s.y);
    // A maximized or full-screen window keeps the size it returns to.
    if ((s.maximized || s.fullscreen) && restored_) {
      s.width = restored_->width;
      s.height = restored_->height;
      s.x = restored_->x;
      s.y = restored_->y;
    }
    return s;
  }

  // Remembers the normal geometry while the window is neither maximized nor full screen.
  void track(GtkWindow* w) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    // Keeps the last normal geometry: a 1000 by 700 window maximized to 1920 by 1080 leaves 1000
    // by 700 in `restored_`, and current() reports that together with the maximized flag.
    if (flags & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN)) return;
    WindowState s;
    gtk_window_get_size(w, &s.width, &s.height);
    gtk_window_get_position(w, &s.x, &s.y);
    // Only the size and position count; current() does not read the flags of this copy.
    restored_ = s;
  }

  Outcome<void> save(GtkWindow* w) {
    // The directory is empty when run_window could not resolve it. The save_state command reports
    // this, while closing the window goes on regardless.
    if (state_dir_.empty()) return fail("the application data folder is unknown");
    return save_window_state(state_dir_, label_, current(w));
  }

  std::optional<int> exit_code() const { return exit_code_; }
  bool restart_requested() const { return restart_; }

  void restore(GtkWindow* w) {
    if (state_dir_.empty()) return;
    auto s = load_window_state(state_dir_, label_);
    if (!s) return;
    gtk_window_resize(w, s->width, s->height);
    gtk_window_move(w, s->x, s->y);
    // Set before maximizing, so a save made before the first normal configure event still has the
    // geometry to return to.
    restored_ = *s;
    // The size and position were applied first, so they are what the window returns to. The saved
    // flags can only switch these modes on; a saved false does not undo a mode set by the
    // configuration.
    if (s->maximized) gtk_window_maximize(w);
    if (s->fullscreen) gtk_window_fullscreen(w);
    gtk_window_set_decorated(w, s->decorated);
  }

 private:
  // Takes only a real JSON boolean: 1 or "true" throws, and call() turns that into a failed reply.
  static bool flag_arg(const json& args) {
    auto v = args.find("value");
    if (v == args.end() || !v->is_boolean()) throw CommandError("invalid args: expected a boolean `value`");
    return v->get<bool>();
  }
  // GDK gives geometry in logical pixels and the page gets it multiplied by the scale: 1920 by
  // 1080 at scale 2 is reported as 3840 by 2160. A missing monitor gives JSON null.
  static json monitor_json(GdkMonitor* m) {
    if (!m) return nullptr;
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    int scale = gdk_monitor_get_scale_factor(m);
    const char* model = gdk_monitor_get_model(m);
    return {{"name", model ? json(model) : json(nullptr)},
            {"size", {{"width", r.width * scale}, {"height", r.height * scale}}},
            {"position", {{"x", r.x * scale}, {"y", r.y * scale}}},
            {"scaleFactor", scale}};
  }

  // Runs on the main thread with a live window. It returns the value for the page or throws, and
  // the state flags are read once, before the command acts.
  json run(GtkWindow* w, const std::string& c, const json& args) {
    GtkWidget* widget = GTK_WIDGET(w);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    GdkWindowState flags = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    int scale = gtk_widget_get_scale_factor(widget);
    if (c == "is_maximized") return bool(flags & GDK_WINDOW_STATE_MAXIMIZED);
    if (c == "is_fullscreen") return bool(flags & GDK_WINDOW_STATE_FULLSCREEN);
    if (c == "is_minimized") return bool(flags & GDK_WINDOW_STATE_ICONIFIED);
    if (c == "is_focused") return bool(gtk_window_is_active(w));
    if (c == "is_resizable") return bool(gtk_window_get_resizable(w));
    if (c == "is_visible") return bool(gtk_widget_get_visible(widget));
    if (c == "is_decorated") return bool(gtk_window_get_decorated(w));
    // Constant answers, not read from the window.
    if (c == "is_maximizable" || c == "is_minimizable" || c == "is_closable" || c == "is_enabled") return true;
    if (c == "is_always_on_top") return false;
    if (c == "title") return gtk_window_get_title(w) ? gtk_window_get_title(w) : "";
    if (c == "scale_factor") return scale;
    if (c == "theme") return nullptr;
    // Inner and outer give the same answer, the size from GTK times the scale: 800 by 600 at scale
    // 2 gives 1600 by 1200.
    if (c == "inner_size" || c == "outer_size") {
      int width, height;
      gtk_window_get_size(w, &width, &height);
      return {{"width", width * scale}, {"height", height * scale}};
    }
    if (c == "inner_position" || c == "outer_position") {
      int x, y;
      gtk_window_get_position(w, &x, &y);
      return {{"x", x * scale}, {"y", y * scale}};
    }
    GdkDisplay* display = gtk_widget_get_display(widget);
    // Before the window is realized no monitor can be looked up for it, so the primary one stands
    // in.
    if (c == "current_monitor")
      return monitor_json(gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display));
    if (c == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
    if (c == "available_monitors") {
      json list = json::array();
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
      return list;
    }
    if (c == "get_all_windows") return json::array({label_});
    // The GTK call returns nothing; the comma supplies the null result.
    if (c == "maximize") return gtk_window_maximize(w), json(nullptr);
    if (c == "unmaximize") return gtk_window_unmaximize(w), json(nullptr);
    if (c == "internal_toggle_maximize") {
      if (flags & GDK_WINDOW_STATE_MAXIMIZED) gtk_window_unmaximize(w);
      else gtk_window_maximize(w);
      return nullptr;
    }
    if (c == "set_fullscreen") {
      if (flag_arg(args)) gtk_window_fullscreen(w);
      else gtk_window_unfullscreen(w);
      return nullptr;
    }
    if (c == "set_resizable") {
      // GTK gives a fixed-size window its default size: keep the present one.
      int width, height;
      gtk_window_get_size(w, &width, &height);
      gtk_window_set_default_size(w, width, height);
      gtk_window_set_resizable(w, flag_arg(args));
      return nullptr;
    }
    if (c == "center") {
      gtk_window_set_position(w, GTK_WIN_POS_CENTER_ALWAYS);
      // The first call centres the window; going back to NONE keeps GTK from centring it again on
      // each later resize.
      gtk_window_set_position(w, GTK_WIN_POS_NONE);
      return nullptr;
    }
    if (c == "set_size") {
      auto [width, height] = window_size_arg(args, scale);
      // A fixed-size window follows its default size, so resizing alone would not be enough there.
      gtk_window_set_default_size(w, width, height);
      gtk_window_resize(w, width, height);
      return nullptr;
    }
    if (c == "set_min_size") {
      GdkGeometry hints{};
      // An explicit null removes the limit by passing an empty hint mask. A missing `value` is not
      // the same and goes to window_size_arg.
      if (args.contains("value") && args["value"].is_null()) {
        gtk_window_set_geometry_hints(w, nullptr, &hints, GdkWindowHints(0));
      } else {
        auto [width, height] = window_size_arg(args, scale);
        hints.min_width = width;
        hints.min_height = height;
        gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MIN_SIZE);
      }
      return nullptr;
    }
    if (c == "save_state") return save(w).take(), json(nullptr);
    if (c == "exit" || c == "restart") {
      // A missing code means 0. A code of the wrong type throws here, before anything is saved or
      // closed, so the window stays open.
      if (c == "exit") exit_code_ = args.value("code", 0);
      else restart_ = true;
      (void)save(w);
      // Destroying the window directly sends no delete-event, which is why the state is saved just
      // above. The destroy handler runs within this call, clears the bridge and ends the main
      // loop, so the reply that follows is dropped.
      gtk_widget_destroy(GTK_WIDGET(w));
      return nullptr;
    }
    if (c == "restore_state") return restore(w), json(nullptr);
    throw CommandError("window " + c + " is not available in this build");
  }

  std::shared_ptr<Bridge> bridge_;
  std::filesystem::path state_dir_;
  std::string label_;
  // Empty until a saved state is restored or the first normal geometry is seen.
  std::optional<WindowState> restored_;
  // Empty means no exit was asked for, which differs from an exit with code 0.
  std::optional<int> exit_code_;
  bool restart_ = false;
};

// Page zoom stays at 100% whatever asks for it (Ctrl with +, -, 0 or the wheel);
// the page itself still gets those keys and wheel events.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  // Setting the level fires this notification again; the comparison ends the cycle once the level
  // is 1.0.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// Calls WebKit and GTK directly without queuing, so it must be used on the main thread. The bridge
// owns this object, so it keeps a plain pointer back; a shared one would form a cycle and neither
// would be freed.
class Control final : public WindowControl {
 public:
  explicit Control(Bridge* b) : bridge_(b) {}
  void run_script(const std::string& body, std::function<void(Outcome<std::string>)> done) override {
    if (!bridge_->view) {
      done(fail("the window is closed"));
      return;
    }
    // `body` is a function body and must use return to give a value: "return 1 + 1" yields the
    // text "2". Promises are awaited before the result is turned into JSON.
    std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
    // The C callback can carry only a pointer, so the function moves to the heap; the completion
    // handler takes it back and frees it once.
    auto* cb = new std::function<void(Outcome<std::string>)>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        bridge_->view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          std::unique_ptr<std::function<void(Outcome<std::string>)>> f(
              static_cast<std::function<void(Outcome<std::string>)>*>(data));
          GError* error = nullptr;
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
          if (!v) {
            // The message is copied before the error that owns it is freed.
            std::string text = error ? error->message : "script failed";
            if (error) g_error_free(error);
            (*f)(fail(text));
            return;
          }
          // JSON.stringify gives no string for an undefined result, and the text "undefined" is
          // passed on in that case.
          gchar* s = jsc_value_is_string(v) ? jsc_value_to_string(v) : nullptr;
          std::string out = s ? s : "undefined";
          g_free(s);
          g_object_unref(v);
          (*f)(std::move(out));
        },
        cb);
  }
  void close() override {
    // The destroy handler nulls the pointer, so closing a second time does nothing.
    if (bridge_->window) gtk_widget_destroy(bridge_->window);
  }

 private:
  Bridge* bridge_;
};

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& self = *static_cast<std::shared_ptr<Bridge>*>(data);
  // Loads finish more than once in a window's life, on a reload for example, so the hook may run
  // repeatedly; it gets the same control each time.
  if (event != WEBKIT_LOAD_FINISHED || !self->hooks || !self->hooks->on_page_loaded) return;
  if (!self->control) self->control = std::make_unique<Control>(self.get());
  self->hooks->on_page_loaded(*self->control);
}

WebKitWebsiteDataManager* make_data_manager(const std::string& identifier) {
  std::string data_dir, cache_dir;
  // Data and cache normally share the application's own folder. If that cannot be resolved, they
  // go to the user's data and cache directories under the identifier.
  if (auto dir = resolve_app_data_dir(identifier)) {
    data_dir = (*dir / "webview" / "data").string();
    cache_dir = (*dir / "webview" / "cache").string();
  } else {
    data_dir = std::string(g_get_user_data_dir()) + "/" + identifier + "/webview";
    cache_dir = std::string(g_get_user_cache_dir()) + "/" + identifier + "/webview";
  }
  return webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                         cache_dir.c_str(), nullptr);
}

}  // namespace

// The temporary hooks live until the whole call returns, so the pointer kept in the bridge stays
// valid while the loop runs.
Outcome<void> run_window(Dispatcher& app, const ShellBuilder& shell) { return run_window(app, shell, WindowHooks{}); }

Outcome<void> run_window(Dispatcher& app, const ShellBuilder& shell, const WindowHooks& hooks) {
  // Comes before any other GTK call; unlike gtk_init, the check returns on a missing display
  // instead of ending the process.
  if (!gtk_init_check(nullptr, nullptr))
    return fail("no display is available for the desktop window; start with --serve");
  const AppConfig& config = app.context().config;
  // Only the first configured window is opened; with none configured the defaults apply.
  WindowConfig wc = config.windows.empty() ? WindowConfig{} : config.windows.front();

  auto bridge = std::make_shared<Bridge>();
  bridge->app = &app;
  bridge->shell = &shell;
  bridge->hooks = &hooks;
  bridge->key = random_hex(16);
  // The signal handlers hold this one pointer; it outlives the main loop below.
  auto* handle = new std::shared_ptr<Bridge>(bridge);

  WebKitWebsiteDataManager* data = make_data_manager(config.identifier);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both registrations come before the first load, so the pages count as a secure origin and may
  // take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_asset_request,
                                         new AssetSource{&app, deployment_content_security_policy()},
                                         [](gpointer p) { delete static_cast<AssetSource*>(p); });

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // This pattern has to cover the same pages as kOriginPrefix: a page without the guard script
  // posts messages without the key, and they are dropped.
  const char* allow[] = {"ordvane://localhost/*", nullptr};
  std::string guard = bridge_guard_script(bridge->key);
  WebKitUserScript* script =
      webkit_user_script_new(guard.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Connected before the handler is registered, so no message can arrive unheard. The name must
  // match the one in the guard script.
  g_signal_connect(content, "script-message-received::ordvane", G_CALLBACK(on_script_message), handle);
  webkit_user_content_manager_register_script_message_handler(content, "ordvane");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, wc.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(wc.width), static_cast<int>(wc.height));
  gtk_window_set_resizable(GTK_WINDOW(window), wc.resizable);
  if (wc.min_width || wc.min_height) {
    GdkGeometry hints{};
    // A limit that is not given becomes 0, which sets no minimum on that side: a minimum width of
    // 800 alone gives 800 by 0.
    hints.min_width = static_cast<int>(wc.min_width.value_or(0));
    hints.min_height = static_cast<int>(wc.min_height.value_or(0));
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  char css[96];
  // With two digits per channel the text is 37 characters, well within the buffer. The alpha
  // channel is left out here and applied to the view below.
  g_snprintf(css, sizeof css, "window { background-color: #%02X%02X%02X; }", wc.background_color.r,
             wc.background_color.g, wc.background_color.b);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, nullptr));
  g_object_unref(content);
  // Channels go from 0 to 255 to the 0 to 1 range: 51 becomes 0.2. The view shows this colour
  // until the page paints its own.
  GdkRGBA bg{wc.background_color.r / 255.0, wc.background_color.g / 255.0, wc.background_color.b / 255.0,
             wc.background_color.a / 255.0};
  webkit_web_view_set_background_color(view, &bg);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, !wc.javascript_disabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  bridge->window = window;
  bridge->view = view;

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), handle);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
  if (!wc.zoom_hotkeys_enabled)
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), handle);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto& self = *static_cast<std::shared_ptr<Bridge>*>(data);
                     // Both pointers are cleared before the loop is told to quit, so anything
                     // still queued sees a closed window.
                     self->view = nullptr;
                     self->window = nullptr;
                     gtk_main_quit();
                   }),
                   handle);

  // The listener holds its own reference to the bridge. The name is quoted here but the payload is
  // inserted as it stands, so it must already be JSON: "tick" with 3 gives event("tick", 3).
  int listener = app.add_listener([bridge](const std::string& name, const std::string& payload) {
    Bridge::post(bridge, "window.__ordvane_bridge && window.__ordvane_bridge.event(" + json(name).dump() + ", " +
                             payload + ")");
  });

  std::filesystem::path state_dir;
  if (auto dir = resolve_app_data_dir(config.identifier)) state_dir = *dir;
  auto ops = std::make_shared<GtkWindowOps>(bridge, state_dir, wc.label);
  {
    // The services are shared with code outside this function, so both fields change under their
    // mutex, here and in the teardown.
    std::lock_guard lock(shell.services->mutex);
    shell.services->window = ops;
    shell.services->dialogs = make_gtk_dialog_provider(GTK_WINDOW(window));
  }
  // The handlers get a plain pointer; the local `ops` keeps the object alive past the main loop.
  // Returning FALSE lets GTK go on with its own handling of the resize.
  g_signal_connect(window, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<GtkWindowOps*>(data)->track(GTK_WINDOW(w));
                     return FALSE;
                   }),
                   ops.get());
  // The window's state is saved as it closes.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                     (void)static_cast<GtkWindowOps*>(data)->save(GTK_WINDOW(w));
                     // FALSE lets GTK carry on and destroy the window, which ends the main loop.
                     return FALSE;
                   }),
                   ops.get());

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, (kOriginPrefix + wc.url).c_str());
  if (wc.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (wc.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  // Runs after the configured modes so that a saved geometry overrides the configured size, and
  // before the window is shown so that it appears in place.
  ops->restore(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  gtk_main();

  // Removed first, so no new event scripts are queued while the rest is taken down.
  app.remove_listener(listener);
  {
    std::lock_guard lock(shell.services->mutex);
    // Commands arriving from now on find no window. The local `ops` still holds the object, whose
    // exit and restart requests are read below.
    shell.services->window.reset();
    shell.services->dialogs = std::make_shared<ScriptedDialogProvider>();
  }
  // Drain what the pool posted meanwhile; the bridge now drops it.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_object_unref(context);
  // Freed only after the loop and the drain, since the signal handlers were given this pointer.
  // Pending replies hold references of their own.
  delete handle;
  if (auto code = ops->exit_code()) {
    // _Exit runs no destructors or exit handlers and need not flush stdio, so the output streams
    // are flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(*code);
  }
  if (ops->restart_requested()) return restart_current_process();
  return {};
}

}  // namespace ordvane
