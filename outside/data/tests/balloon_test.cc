// Balloons reach the session's notification server (the dbusmock notification daemon of the
// test desktop), also when sent from other threads at the same time.
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "QELDataTools.h"
#include "qel_test_util.h"

using namespace LibQELData;

namespace {

// (application name, summary, body) of every Notify call the mock server has recorded.
std::vector<std::vector<std::string>> RecordedNotifications() {
  // Asks the dbusmock server for its call log over the session bus. Each entry is (timestamp,
  // method, arguments), with every argument boxed in a variant; for Notify, arguments 0, 3 and 4
  // are the application name, summary and body. A non-string argument becomes an empty field, and
  // a bus failure is recorded as a test failure and yields an empty list.
  std::vector<std::vector<std::string>> found;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    ADD_FAILURE() << "no session bus: " << error->message;
    g_error_free(error);
    return found;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.DBus.Mock", "GetCalls", nullptr, G_VARIANT_TYPE("(a(tsav))"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) {
    ADD_FAILURE() << "cannot read the notification mock's calls: " << error->message;
    g_error_free(error);
    g_object_unref(bus);
    return found;
  }
  GVariant* calls = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
    GVariant* call = g_variant_get_child_value(calls, i);
    GVariant* method = g_variant_get_child_value(call, 1);
    GVariant* args = g_variant_get_child_value(call, 2);
    if (g_strcmp0(g_variant_get_string(method, nullptr), "Notify") == 0 &&
        g_variant_n_children(args) >= 5) {
      std::vector<std::string> fields;
      for (gsize a : {0, 3, 4}) {
        GVariant* boxed = g_variant_get_child_value(args, a);
        GVariant* value = g_variant_get_variant(boxed);
        fields.push_back(g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                             ? g_variant_get_string(value, nullptr)
                             : "");
        g_variant_unref(value);
        g_variant_unref(boxed);
      }
      found.push_back(fields);
    }
    g_variant_unref(args);
    g_variant_unref(method);
    g_variant_unref(call);
  }
  g_variant_unref(calls);
  g_variant_unref(reply);
  g_object_unref(bus);
  return found;
}

bool WasNotified(const std::string& summary, const std::string& body) {
  for (const auto& fields : RecordedNotifications()) {
    // The body is compared with the text as it went over the bus, so callers pass the escaped form
    // where escaping applies.
    if (fields[0] == "Qelvane" && fields[1] == summary && fields[2] == body) {
      return true;
    }
  }
  return false;
}

TEST(Balloon, SentFromSeveralThreadsAtOnceReachesTheServer) {
  // The time stamp makes each title unique, since the mock keeps the calls of earlier tests and
  // runs.
  const std::string stamp = std::to_string(g_get_real_time());
  std::vector<int> results(4, -1);
  std::vector<std::string> errors(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // Each thread writes only its own slot of results and errors, and i is captured by value so
    // each thread keeps its index. The vectors are read only after every thread has joined.
    threads.emplace_back([&, i] {
      results[i] = CQELDataTools::PopupBalloon("Teacher " + stamp + "-" + std::to_string(i),
                                               "Connected to Mrs. Müller", errors[i]);
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(0, results[i]) << errors[i];
    EXPECT_TRUE(QelTest::WaitUntil([&] {
      return WasNotified("Teacher " + stamp + "-" + std::to_string(i), "Connected to Mrs. Müller");
    }));
  }
}

// True when the session's notification server lists body-markup among its capabilities.
bool ServerReadsMarkup() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  g_object_unref(bus);
  if (reply == nullptr) {
    return false;
  }
  const gchar** caps = nullptr;
  // With ^a&s the strings stay owned by reply and only the array is newly allocated, hence g_free
  // on the array before reply is released.
  g_variant_get(reply, "(^a&s)", &caps);
  const bool markup = caps != nullptr && g_strv_contains(caps, "body-markup");
  g_free(caps);
  g_variant_unref(reply);
  return markup;
}

// What a caller passes is shown as the characters it is, on a server that would read markup.
TEST(Balloon, CallersTextNeverBecomesMarkup) {
  // Without a server that reads markup, the escaping could not be observed, so the test stops
  // here.
  ASSERT_TRUE(ServerReadsMarkup());
  const std::string stamp = std::to_string(g_get_real_time());
  const struct {
    std::string text;
    std::string sent;
  } cases[] = {
      {"Cannot connect to teacher <b>Rowan</b>!", "Cannot connect to teacher &lt;b&gt;Rowan&lt;/b&gt;!"},
      {"<a href=\"http://x.example/\">click</a>", "&lt;a href=&quot;http://x.example/&quot;&gt;click&lt;/a&gt;"},
      {"Tom & Jerry's <i", "Tom &amp; Jerry&apos;s &lt;i"},
      {"Mrs. Müller", "Mrs. Müller"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.text);
    const std::string title = "Markup " + stamp + " " + row.text;
    std::string error;
    // The sent column is the escaped text: less-than, greater-than, ampersand and both quote kinds
    // become entities, while non-ASCII text such as ü passes unchanged.
    ASSERT_EQ(0, CQELDataTools::PopupBalloon(title, row.text, error)) << error;
    EXPECT_TRUE(QelTest::WaitUntil([&] { return WasNotified(title, row.sent); }));
  }
}

TEST(Balloon, TextThatDBusCannotCarryIsAnError) {
  std::string error;
  // The title holds a byte that is not valid UTF-8, which a D-Bus string must be, so the call
  // fails with a message instead of sending.
  EXPECT_NE(0, CQELDataTools::PopupBalloon("bad \xff title", "text", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
