// The floor of the start-up figures: one window with one web view showing a trivial
// page from a private scheme, and nothing else (no client, no commands, no assets).
// It is launched the way the host is, by WebKitWebDriver with --automation, so the
// two can be compared in one run; the page marks "bare:loaded" at its load event.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::string_view kScheme = "bare";
// Kept as a std::string_view and copied into a std::string before use, because the WebKit calls
// need a NUL-terminated C string.
constexpr std::string_view kEntry = "bare://localhost/";
constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body style=\"background:#060810;color:#fff\">bare</body>"
    "<script>addEventListener('load', () => performance.mark('bare:loaded'));</script></html>";

// Deleter for GObject references that skips null, so an empty Ref can be destroyed or reset
// without calling g_object_unref.
struct Unref {
  void operator()(gpointer object) const {
    if (object != nullptr)
      g_object_unref(object);
  }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

struct BareApp {
  Ref<WebKitWebContext> context;
  // Set from the command line before the context is created, and read when each view is
  // constructed.
  bool automation = false;
  WebKitWebView* view = nullptr;  // owned by its window
};

// Answers every request on the private scheme with the same page, whatever its path.
void on_page_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
  // The stream reads kPage's static bytes in place with no destroy notify, which holds because
  // kPage lives for the whole process; this Ref drops the local reference after finish.
  Ref<GInputStream> stream(g_memory_input_stream_new_from_data(
      kPage.data(), static_cast<gssize>(kPage.size()), nullptr));
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(kPage.size()),
                                   "text/html");
}

void on_view_close(WebKitWebView* view, gpointer /*data*/) {
  // Destroying the toplevel fires its "destroy" handler, gtk_main_quit, which ends the run.
  gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

WebKitWebView* open_window(BareApp& app) {
  // The automation flag is a construct-time property, so it is passed to g_object_new rather than
  // set afterwards.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.context.get(),
                                            "is-controlled-by-automation",
                                            app.automation ? TRUE : FALSE, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  const std::string entry(kEntry);
  webkit_web_view_load_uri(view, entry.c_str());
  gtk_widget_show_all(window);
  app.view = view;
  return view;
}

// Returns the existing view when there is one, so repeated session requests share a single window
// instead of opening more.
WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
  auto& app = *static_cast<BareApp*>(data);
  return app.view != nullptr ? app.view : open_window(app);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
  // The session takes what it needs from the info, so the local reference is released right after
  // it is set.
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-webview");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  BareApp app;
  for (int i = 1; i < argc; ++i)
    app.automation = app.automation || std::strcmp(argv[i], "--automation") == 0;

  app.context.reset(webkit_web_context_new());
  const std::string scheme(kScheme);
  webkit_web_context_register_uri_scheme(app.context.get(), scheme.c_str(), on_page_request,
                                         nullptr, nullptr);
  // Marks the scheme secure so the page is not treated as insecure content.
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(app.context.get()), scheme.c_str());

  // With automation, no window opens here; the first "create-web-view" request from the session
  // opens it.
  if (app.automation) {
    webkit_web_context_set_automation_allowed(app.context.get(), TRUE);
    g_signal_connect(app.context.get(), "automation-started", G_CALLBACK(on_automation_started),
                     &app);
  } else {
    open_window(app);
  }
  gtk_main();
  return 0;
}
