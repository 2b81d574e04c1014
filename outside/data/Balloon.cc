// Notification balloons through libnotify. Its D-Bus proxy is shared and not thread-safe, so
// every libnotify call happens under one mutex; showing is a synchronous call, so no main loop
// is needed on the calling thread.
#include <mutex>

#include <glib.h>
#include <libnotify/notify.h>

#include "LibQELDataCommon.h"
#include "QELDataTools.h"
#include "QELLog.h"

namespace LibQELData {
namespace {

std::mutex& NotifyMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

int Fail(const std::string& why, int code, std::string& error) {
  error = why;
  CQELLog::WriteLine("PopupBalloon: " + why, QEL_LOG_FAILURE, "LibQELData", false);
  return code;
}

bool IsUtf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// A server that reads markup in the body gets the text escaped, so what a caller passes (a
// teacher's name from another user, say) shows as the characters it is, never as bold text or a
// link. NOTE: assumes the libnotify mutex is held by the caller.
std::string PlainBody(const std::string& text) {
  bool markup = false;
  GList* caps = notify_get_server_caps();
  for (GList* cap = caps; cap != nullptr; cap = cap->next) {
    markup = markup || g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0;
  }
  g_list_free_full(caps, g_free);
  if (!markup) {
    return text;
  }
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string plain = escaped;
  g_free(escaped);
  return plain;
}

}  // namespace

int CQELDataTools::PopupBalloon(const std::string& title, const std::string& text,
                                std::string& error) {
  error.clear();
  // D-Bus carries only valid UTF-8.
  if (!IsUtf8(title) || !IsUtf8(text)) {
    return Fail("title or text is not valid UTF-8", LIBQELDATA_INVALID_ARGS, error);
  }
  std::lock_guard<std::mutex> guard(NotifyMutex());
  if (!notify_is_initted() && !notify_init("Qelvane")) {
    return Fail("cannot initialise libnotify", LIBQELDATA_FAILURE, error);
  }
  NotifyNotification* balloon =
      notify_notification_new(title.c_str(), PlainBody(text).c_str(), nullptr);
  if (balloon == nullptr) {
    return Fail("cannot create a notification", LIBQELDATA_FAILURE, error);
  }
  GError* gerror = nullptr;
  gboolean shown = notify_notification_show(balloon, &gerror);
  g_object_unref(balloon);
  if (!shown) {
    std::string why = gerror != nullptr ? gerror->message : "the notification server refused it";
    g_clear_error(&gerror);
    return Fail(why, LIBQELDATA_FAILURE, error);
  }
  return LIBQELDATA_SUCCESS;
}

}  // namespace LibQELData
