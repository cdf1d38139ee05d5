#include "platform/linux/web_host.hpp"

#include <libsoup/soup.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/text/ascii.hpp"
#include "platform/linux/command_message.hpp"
#include "platform/linux/context_menu.hpp"
#include "platform/linux/gateway_trust.hpp"
#include "platform/linux/gobject_ptr.hpp"
#include "platform/linux/popup_window.hpp"

namespace noralux::platform {
namespace {

constexpr int kMainWidth = 1280;
constexpr int kMainHeight = 800;
constexpr int kMainMinWidth = 640;
constexpr int kMainMinHeight = 400;
constexpr std::string_view kMainLabel = "main";
constexpr std::string_view kEntryUrl = "noralux://localhost/";
constexpr GdkRGBA kBackground{6.0 / 255.0, 8.0 / 255.0, 16.0 / 255.0, 1.0};
constexpr gint64 kCrashReloadSpacingUs = 10 * G_USEC_PER_SEC;
constexpr std::string_view kWindowCss = "window { background-color: #060810; }";

void free_vector(gpointer data) {
  std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(data));
}

// Answers a scheme request with bytes the response then owns (no copy).
void finish_with_bytes(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                       const std::vector<std::pair<std::string, std::string>>& headers,
                       std::vector<std::uint8_t> body) {
  auto holder = std::make_unique<std::vector<std::uint8_t>>(std::move(body));
  const gsize size = holder->size();
  const std::uint8_t* data = holder->data();
  GBytesPtr bytes(g_bytes_new_with_free_func(data, size, free_vector, holder.release()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // The page reads headers only from this list (without it, even Content-Type
  // reads as null), so the content type goes in too.
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers)
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Reads a request body up to `limit` bytes; nullopt when it is larger or unreadable.
std::optional<std::vector<std::uint8_t>> read_body(GInputStream* stream, std::size_t limit) {
  std::vector<std::uint8_t> body;
  if (stream == nullptr)
    return body;
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    GError* raw_error = nullptr;
    const gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &raw_error);
    GErrorPtr error(raw_error);
    if (got < 0)
      return std::nullopt;
    if (got == 0)
      return body;
    if (body.size() + static_cast<std::size_t>(got) > limit)
      return std::nullopt;
    body.insert(body.end(), buffer, buffer + got);
  }
}

void collect_header(const char* name, const char* value, gpointer data) {
  auto& headers = *static_cast<std::map<std::string, std::string>*>(data);
  headers[text::lower_ascii(name)] = value;
}

std::array<int, 3> version_parts(std::string_view version) {
  std::array<int, 3> parts{0, 0, 0};
  std::size_t index = 0;
  const char* at = version.data();
  const char* end = version.data() + version.size();
  while (at < end && index < parts.size()) {
    auto [next, ec] = std::from_chars(at, end, parts[index]);
    if (ec != std::errc())
      break;
    ++index;
    at = next < end && *next == '.' ? next + 1 : end;
  }
  return parts;
}

// A byte-channel request the page waits for, answered exactly once. One that no
// command answered (its responder was dropped) fails instead of hanging the page's
// fetch, as long as the main loop still runs.
class PendingChannelReply {
 public:
  explicit PendingChannelReply(WebKitURISchemeRequest* request) : request_(retain(request)) {}
  ~PendingChannelReply() {
    if (request_ && g_main_context_is_owner(g_main_context_default())) {
      answer(ipc::error_reply("the command ended without a reply"));
    }
  }
  PendingChannelReply(const PendingChannelReply&) = delete;
  PendingChannelReply& operator=(const PendingChannelReply&) = delete;

  void answer(ipc::Reply reply) {
    if (!request_)
      return;
    auto response = channel_response(std::move(reply));
    finish_with_bytes(request_.get(), response.status, response.content_type, response.headers,
                      std::move(response.body));
    request_.reset();
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
};

}  // namespace

struct WebHost::Impl {
  WebHostSettings settings;
  std::shared_ptr<const ipc::Dispatcher> dispatcher;
  std::shared_ptr<MainWindowState> window_state;
  GObjectPtr<WebKitWebsiteDataManager> data_manager;
  GObjectPtr<WebKitWebContext> context;
  GObjectPtr<WebKitUserContentManager> main_content;
  GObjectPtr<GdkPixbuf> icon;
  GObjectPtr<GtkCssProvider> css;
  GtkWidget* main_window = nullptr;  // owned by GTK's toplevel list
  WebKitWebView* main_view = nullptr;
  std::set<GtkWidget*> other_windows;
  ipc::PageId last_page = 0;
  gint64 last_crash_reload = G_MININT64 / 2;  // monotonic microseconds

  ~Impl() {
    // Pop-ups may outlive the main window; none may call back into a dead host.
    for (GtkWidget* window : std::set<GtkWidget*>(other_windows))
      gtk_widget_destroy(window);
    if (main_window != nullptr)
      gtk_widget_destroy(main_window);
    if (context)
      g_signal_handlers_disconnect_by_data(context.get(), this);
  }

  Status build_context();
  GObjectPtr<WebKitUserContentManager> build_main_content();
  WebKitWebView* create_main_window(bool automation);
  WebKitWebView* create_plain_window(bool automation);
  void new_document();
  CallerDocument caller_of(WebKitWebView* view) const;

  void serve_asset(WebKitURISchemeRequest* request);
  void serve_channel(WebKitURISchemeRequest* request);

  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, Impl* self);
};

namespace {

using Impl = WebHost::Impl;

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<Impl*>(data)->serve_asset(request);
}

void on_channel_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<Impl*>(data)->serve_channel(request);
}

// Windows other than the main one never show the host's own content, so the
// bridge script (injected for the own origin only) and its key never reach them.
gboolean on_foreign_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer /*data*/) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Lower-cased and interned by GLib: nothing to free.
  const char* scheme = g_uri_peek_scheme(uri != nullptr ? uri : "");
  if (scheme != nullptr && (scheme == kAssetScheme || scheme == kChannelScheme)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// The main view shows the host's own pages and nothing else: a link, a form, a
// script setting location (its own or, from a pop-up, opener.location) or a
// redirect that would take it elsewhere is refused, and the page stays.
gboolean on_main_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer /*data*/) {
  const gchar* uri = nullptr;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response_decision))
      return FALSE;
    uri = webkit_uri_response_get_uri(
        webkit_response_policy_decision_get_response(response_decision));
  } else {
    return FALSE;  // new windows: the pop-up handler decides
  }
  if (origin_of(uri != nullptr ? uri : "") == kOwnOrigin)
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  // A committed load replaces the document: what the old one owned is released.
  if (event == WEBKIT_LOAD_COMMITTED)
    static_cast<Impl*>(data)->new_document();
  // The start-up benchmark and the host's end-to-end tests wait for this mark;
  // nothing is written unless they ask for it.
  if (event == WEBKIT_LOAD_FINISHED && g_getenv("NORALUX_LOAD_MARK") != nullptr) {
    std::fputs("noralux: entry document loaded\n", stdout);
    std::fflush(stdout);
  }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
  auto* self = static_cast<Impl*>(data);
  self->new_document();
  // A crashed page would leave an empty window: load the client again, unless it
  // keeps crashing right after loading.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
    return;
  const gint64 now = g_get_monotonic_time();
  if (now - self->last_crash_reload < kCrashReloadSpacingUs)
    return;
  self->last_crash_reload = now;
  webkit_web_view_reload(view);
}

gboolean on_window_state(GtkWidget* /*widget*/, GdkEventWindowState* event, gpointer data) {
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    static_cast<Impl*>(data)->window_state->fullscreen_changed(
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  }
  return FALSE;
}

gboolean on_configure(GtkWidget* /*widget*/, GdkEventConfigure* event, gpointer data) {
  static_cast<Impl*>(data)->window_state->resized(event->width, event->height);
  return FALSE;
}

void on_main_destroy(GtkWidget* /*widget*/, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  if (self->last_page != 0)
    self->dispatcher->page_gone(self->last_page);
  self->window_state->set_current_page(0);
  self->window_state->detach();
  self->main_window = nullptr;
  self->main_view = nullptr;
  // Closing the main window, the only one the host opens itself, ends the program.
  gtk_main_quit();
}

void on_view_close(WebKitWebView* view, gpointer /*data*/) {
  if (GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(window)) {
    gtk_widget_destroy(window);
  }
}

void on_ready_to_show(WebKitWebView* view, gpointer /*data*/) {
  if (GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(window)) {
    gtk_widget_show_all(window);
    fit_popup_page(window);
  }
}

void on_title_changed(WebKitWebView* view, GParamSpec* /*property*/, gpointer /*data*/) {
  if (GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(view)); GTK_IS_WINDOW(window)) {
    const gchar* title = webkit_web_view_get_title(view);
    gtk_window_set_title(GTK_WINDOW(window), title != nullptr ? title : "");
  }
}

void on_other_window_destroy(GtkWidget* window, gpointer data) {
  static_cast<Impl*>(data)->other_windows.erase(window);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession* /*session*/, gpointer data) {
  auto* self = static_cast<Impl*>(data);
  // The session's first browsing context is the main window; later ones are plain.
  if (self->main_window == nullptr)
    return self->create_main_window(/*automation=*/true);
  return self->create_plain_window(/*automation=*/true);
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer data) {
  auto* self = static_cast<Impl*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->settings.app_name.c_str());
  const auto [major, minor, micro] = version_parts(self->settings.version);
  webkit_application_info_set_version(info, static_cast<guint64>(major),
                                      static_cast<guint64>(minor), static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

}  // namespace

Status WebHost::Impl::build_context() {
  // Web data lives in per-user folders named after the application id, so the
  // page's storage, cache and cookies survive restarts.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), settings.app_id.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), settings.app_id.c_str(), nullptr));
  data_manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  if (!data_manager)
    return Failure{"cannot create the website data manager"};
  GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data_manager.get()), cookie_file.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  context = adopt(webkit_web_context_new_with_website_data_manager(data_manager.get()));
  if (!context)
    return Failure{"cannot create the web context"};

  const std::string asset_scheme(kAssetScheme);
  const std::string channel_scheme(kChannelScheme);
  webkit_web_context_register_uri_scheme(context.get(), asset_scheme.c_str(), on_asset_request,
                                         this, nullptr);
  webkit_web_context_register_uri_scheme(context.get(), channel_scheme.c_str(), on_channel_request,
                                         this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, asset_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, channel_scheme.c_str());

  // The local gateway's own certificate, for the loopback address alone; a missing
  // or unreadable file leaves the normal checks in place.
  if (settings.gateway_certificate)
    (void)trust_gateway_certificate(context.get(), *settings.gateway_certificate);

  if (settings.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  icon = adopt(gdk_pixbuf_new_from_bytes(
      GBytesPtr(g_bytes_new_static(settings.icon_rgba.data(), settings.icon_rgba.size())).get(),
      GDK_COLORSPACE_RGB, TRUE, 8, settings.icon_size, settings.icon_size, settings.icon_size * 4));
  css = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kWindowCss.data(),
                                  static_cast<gssize>(kWindowCss.size()), nullptr);
  return Done{};
}

GObjectPtr<WebKitUserContentManager> WebHost::Impl::build_main_content() {
  auto content = adopt(webkit_user_content_manager_new());
  // The bridge script only for the host's own pages, and only in the main frame.
  const std::string own_pages = std::string(kOwnOrigin) + "/*";
  const gchar* allow_list[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(settings.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);

  return content;
}

WebKitWebView* WebHost::Impl::create_main_window(bool automation) {
  main_content = build_main_content();
  auto web_settings = adopt(webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", TRUE,
      "media-playback-requires-user-gesture", FALSE, nullptr));
  auto policies =
      adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager",
      main_content.get(), "settings", web_settings.get(), "website-policies", policies.get(),
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  webkit_web_view_set_background_color(view, &kBackground);
  // Dropped files are not the page's: without a drop target the view neither
  // receives them nor navigates to them.
  gtk_drag_dest_unset(GTK_WIDGET(view));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), settings.window_title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), kMainWidth, kMainHeight);
  GdkGeometry limits{};
  limits.min_width = kMainMinWidth;
  limits.min_height = kMainMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  if (icon)
    gtk_window_set_icon(GTK_WINDOW(window), icon.get());
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  main_window = window;
  main_view = view;
  window_state->attach(GTK_WINDOW(window), view);

  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_main_decide_policy), this);
  // No menu item may open a window, reload or navigate the app's page.
  reduce_context_menus_of(view);
  // Only an automation session closes the main view; a page cannot close the app.
  if (automation)
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_main_destroy), this);

  const std::string entry(kEntryUrl);
  webkit_web_view_load_uri(view, entry.c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  return view;
}

WebKitWebView* WebHost::Impl::create_plain_window(bool automation) {
  auto content = adopt(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), kPopupWidth, kPopupHeight);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  other_windows.insert(window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_other_window_destroy), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_foreign_decide_policy), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), this);
  gtk_widget_show_all(window);
  return view;
}

// window.open and target=_blank: a separate window with its own web view. It gets
// its own, empty content manager: no bridge script, no key, no message handler.
GtkWidget* WebHost::Impl::on_create(WebKitWebView* view, WebKitNavigationAction* /*action*/,
                                    Impl* self) {
  auto content = adopt(webkit_user_content_manager_new());
  // A related view takes its opener's automation flag and, in this WebKit, its
  // content manager too: the own-origin bridge script stays out of it through the
  // navigation policy below, and commands only ever travel the byte channel, which
  // answers the main view alone.
  auto* popup = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", view,
                                             "user-content-manager", content.get(), nullptr));
  GtkWidget* window = build_popup_window(popup, self->icon.get());
  self->other_windows.insert(window);
  g_signal_connect(window, "destroy", G_CALLBACK(on_other_window_destroy), self);
  g_signal_connect(popup, "decide-policy", G_CALLBACK(on_foreign_decide_policy), self);
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(on_ready_to_show), self);
  // Destroying the window is what the opener observes as `closed`.
  g_signal_connect(popup, "close", G_CALLBACK(on_view_close), self);
  g_signal_connect(popup, "create", G_CALLBACK(on_create), self);
  g_signal_connect(popup, "notify::title", G_CALLBACK(on_title_changed), self);
  return GTK_WIDGET(popup);
}

void WebHost::Impl::new_document() {
  const ipc::PageId gone = window_state->current_page();
  window_state->set_current_page(++last_page);
  if (gone != 0)
    dispatcher->page_gone(gone);
}

CallerDocument WebHost::Impl::caller_of(WebKitWebView* view) const {
  if (view == nullptr || view != main_view)
    return {};
  const gchar* uri = webkit_web_view_get_uri(view);
  return CallerDocument{std::string(kMainLabel), origin_of(uri != nullptr ? uri : ""),
                        window_state->current_page()};
}

void WebHost::Impl::serve_asset(WebKitURISchemeRequest* request) {
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const auto path = asset_request_path(uri != nullptr ? uri : "");
  if (!path)
    return finish_with_error(request, "asset not found: " + std::string(uri ? uri : ""));
  auto answer = assets::serve_asset(*settings.assets, *path);
  if (!answer)
    return finish_with_error(request, answer.error());
  finish_with_bytes(request, 200, answer.value().content_type, {}, std::move(answer.value().body));
}

void WebHost::Impl::serve_channel(WebKitURISchemeRequest* request) {
  const CallerDocument caller = caller_of(webkit_uri_scheme_request_get_web_view(request));
  ChannelRequest parsed;
  const gchar* method = webkit_uri_scheme_request_get_http_method(request);
  parsed.method = method != nullptr ? method : "";
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  parsed.uri = uri != nullptr ? uri : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(headers, collect_header, &parsed.headers);
  }
  // Nothing is read or run for a request that is not from the own page with the key.
  if (auto refusal = refuse_channel_request(parsed, caller, settings.invoke_key)) {
    return finish_with_bytes(request, refusal->status, refusal->content_type, refusal->headers,
                             std::move(refusal->body));
  }
  auto stream = adopt(webkit_uri_scheme_request_get_http_body(request));
  auto body = read_body(stream.get(), kMaxArgumentBytes);
  if (!body) {
    auto answer = channel_response(ipc::error_reply("command arguments too large or unreadable"));
    return finish_with_bytes(request, answer.status, answer.content_type, answer.headers,
                             std::move(answer.body));
  }
  parsed.body = std::move(*body);
  auto call = parse_channel_request(std::move(parsed), caller);
  auto pending = std::make_shared<PendingChannelReply>(request);
  auto respond = [pending](ipc::Reply reply) { pending->answer(std::move(reply)); };
  if (!call)
    return respond(ipc::error_reply(call.error()));
  dispatcher->dispatch(call.value(), respond);
}

WebHost::WebHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebHost::~WebHost() = default;

Result<std::unique_ptr<WebHost>> WebHost::create(WebHostSettings settings,
                                                 std::shared_ptr<const ipc::Dispatcher> dispatcher,
                                                 std::shared_ptr<MainWindowState> window_state) {
  if (settings.assets == nullptr)
    return Failure{"no asset table"};
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  impl->dispatcher = std::move(dispatcher);
  impl->window_state = std::move(window_state);
  if (auto built = impl->build_context(); !built)
    return Failure{built.error()};
  return std::make_unique<WebHost>(std::move(impl));
}

Status WebHost::run() {
  if (!impl_->settings.automation)
    impl_->create_main_window(/*automation=*/false);
  gtk_main();
  return Done{};
}

}  // namespace noralux::platform
