/*
 * Turns a dialog request, a kind plus JSON options, into a GTK dialog and hands the answer back
 * through a callback. GtkDialogProvider::show copies the request to the heap and passes it to the
 * main context, where it becomes a file chooser or a message box. Both of these allocate a second
 * job that their response handler takes over, so the callback survives until the user answers. A
 * chooser answers with a path, a list of paths or null; a message box answers with a string or a
 * boolean.
 */
#include "shell/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace ordvane {

namespace {

using Done = std::function<void(Outcome<json>)>;

// A value of another type counts as absent, so a number under `title` yields the fallback instead
// of a JSON type exception.
std::string text_option(const json& o, const char* key, const char* fallback = "") {
  auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

// Extensions come without their dot: "png" becomes the pattern "*.png". Malformed entries are
// skipped one by one and the rest still apply.
void add_filters(GtkFileChooser* chooser, const json& options) {
  auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const auto& f : *filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(f, "name").c_str());
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
      for (const auto& e : *ext)
        if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
    // The chooser takes over the new filter's floating reference, so nothing is unreferenced here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Must outlive show_file_chooser, which returns while the dialog is still open. The response
// handler deletes it.
struct FileJob {
  std::string kind;
  Done done;
  bool multiple = false;
};

void show_file_chooser(GtkWindow* parent, const std::string& kind, const json& o, Done done) {
  bool save = kind == "save";
  bool directory = o.value("directory", false);
  // Saving wins over `directory`: a "save" request with directory set still gets a save chooser.
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  std::string title = text_option(o, "title", save ? "Save" : "Open");
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  // `multiple` is forced off for saving, and later also decides whether the answer is an array or
  // a single string.
  auto* job = new FileJob{kind, std::move(done), !save && o.value("multiple", false)};
  gtk_file_chooser_set_select_multiple(fc, job->multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  add_filters(fc, o);
  // An existing absolute folder is opened as it is. When saving, "/home/u/a.txt" opens /home/u and
  // puts a.txt in the name field, while a relative "a.txt" fills in only the name.
  if (std::string def = text_option(o, "defaultPath"); !def.empty()) {
    std::filesystem::path p(def);
    if (p.is_absolute() && std::filesystem::is_directory(p)) {
      gtk_file_chooser_set_current_folder(fc, p.c_str());
    } else {
      if (p.has_parent_path() && p.is_absolute()) gtk_file_chooser_set_current_folder(fc, p.parent_path().c_str());
      if (save) gtk_file_chooser_set_current_name(fc, p.filename().c_str());
    }
  }
  // GTK needs a plain function pointer, so the lambda captures nothing and gets its state through
  // `data`. It frees both the job and the dialog, so it must run only once for a dialog.
  g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<FileJob> job(static_cast<FileJob*>(data));
                     json answer = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       // The caller owns the list and its strings; the JSON array copies each path
                       // before g_free releases it.
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                       json list = json::array();
                       for (GSList* f = files; f; f = f->next) {
                         list.push_back(static_cast<char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                       // With `multiple`, one chosen file still gives an array of one. A cancelled
                       // dialog leaves null in both modes.
                       if (job->multiple) answer = list;
                       else if (!list.empty()) answer = list.front();
                     }
                     job->done(answer);
                     g_object_unref(d);
                   }),
                   job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

struct MessageJob {
  std::string kind;
  Done done;
};

void show_message(GtkWindow* parent, const std::string& kind, const json& o, Done done) {
  // Two kinds meet here: the parameter picks the buttons and the form of the answer, the option
  // picks the icon. An "ask" with the option "warning" shows a warning icon with Yes and No.
  std::string k = text_option(o, "kind", "info");
  GtkMessageType type = k == "warning" ? GTK_MESSAGE_WARNING : k == "error" ? GTK_MESSAGE_ERROR
                        : kind == "message"  ? GTK_MESSAGE_INFO
                                             : GTK_MESSAGE_QUESTION;
  bool question = kind != "message";
  // The "%s" keeps the message from being read as a printf format, so a text such as "100% done"
  // is shown unchanged.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             text_option(o, "message").c_str());
  if (std::string title = text_option(o, "title"); !title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (question)
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          text_option(o, "cancelLabel", kind == "ask" ? "No" : "Cancel").c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_option(o, "okLabel", kind == "ask" ? "Yes" : "OK").c_str(),
                        GTK_RESPONSE_OK);
  auto* job = new MessageJob{kind, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<MessageJob> job(static_cast<MessageJob*>(data));
                     bool ok = response == GTK_RESPONSE_OK;
                     // Closing the window sends a response other than OK, so it counts as "Cancel"
                     // for a message and as false for a question.
                     job->done(job->kind == "message" ? json(ok ? "Ok" : "Cancel") : json(ok));
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   job);
  gtk_widget_show_all(dialog);
}

class GtkDialogProvider final : public DialogProvider {
 public:
  explicit GtkDialogProvider(GtkWindow* parent) : parent_(parent) {}
  void show(const std::string& kind, const json& options, Done done) override {
    struct Job {
      GtkWindow* parent;
      std::string kind;
      json options;
      Done done;
    };
    // Copied because the caller's references may be gone when the main thread gets to the job.
    auto* job = new Job{parent_, kind, options, std::move(done)};
    // Runs the function at once when the caller already owns the main context, else queues it
    // there. G_SOURCE_REMOVE stops a second run, which would use the deleted job.
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          std::unique_ptr<Job> j(static_cast<Job*>(data));
          if (j->kind == "open" || j->kind == "save") show_file_chooser(j->parent, j->kind, j->options, std::move(j->done));
          else show_message(j->parent, j->kind, j->options, std::move(j->done));
          return G_SOURCE_REMOVE;
        },
        job);
  }

 private:
  // Borrowed: no reference is taken, so the window has to outlive the requests made through this
  // provider.
  GtkWindow* parent_;
};

}  // namespace

std::shared_ptr<DialogProvider> make_gtk_dialog_provider(GtkWindow* parent) {
  return std::make_shared<GtkDialogProvider>(parent);
}

}  // namespace ordvane
