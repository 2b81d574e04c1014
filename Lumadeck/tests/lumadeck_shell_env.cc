/*
 * Prepares what the shell reads at start-up and reads back what it built. The writers replace
 * whole XML configuration files (categories, favorites, student info, lock schedule, theme) and
 * write solid-colour PNG icons, so a test writes its settings between ShellTest::SetUp, which
 * removes the earlier files, and MakeShell. The readers walk a widget's descendants for labels,
 * images and the buttons of each page's tables, and reduce images to small signatures for
 * comparison. StagedProgram replaces an installed program with a script that logs each run, and
 * the balloon helpers ask a session-bus notification mock which Notify calls it recorded.
 */
#include "lumadeck_shell_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "LibQELDataCommon.h"
#include "gui_util.h"
#include "qel_test_util.h"

using namespace LibQELData;

namespace LumadeckTest {

namespace {

// Replaces the four characters that would end an attribute or open markup with entities, so "A&B"
// becomes "A&amp;B"; single quotes are left as they are, and every attribute written here is
// double-quoted.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Category entries pass withEnable as true and carry app.enable through std::to_string; favorites
// pass false and get no Enable attribute.
std::string ApplicationElement(const App& app, bool withEnable) {
  std::string xml = "<Application Name=\"" + Escape(app.name) + "\" Path=\"" + Escape(app.path) +
                    "\" CustomIcon=\"" + Escape(app.icon) + "\"";
  if (withEnable) {
    xml += " Enable=\"" + std::to_string(app.enable) + "\"";
  }
  return xml + "/>";
}

}  // namespace

// Categories are written in the order given, replacing the whole file, so a test that writes again
// before ReInitGtkWidget changes what the rebuild reads; a category with no apps becomes an empty
// element.
void WriteLumadeckXml(const std::vector<Category>& categories) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Lumadeck>\n";
  for (const Category& c : categories) {
    xml += "<Category Name=\"" + Escape(c.name) + "\" CategoryIcon=\"" + Escape(c.icon) + "\">\n";
    for (const App& app : c.apps) {
      xml += ApplicationElement(app, true) + "\n";
    }
    xml += "</Category>\n";
  }
  QelTest::WriteFile(CONFIG_FILE_DIR + LUMADECK, xml + "</Lumadeck>\n");
}

void WriteFavoriteXml(const std::vector<App>& favorites) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Favorite>\n";
  for (const App& app : favorites) {
    xml += ApplicationElement(app, false) + "\n";
  }
  QelTest::WriteFile(CONFIG_FILE_DIR + FAVORITE, xml + "</Favorite>\n");
}

void WriteStudentInfoXml(const std::string& id, const std::string& name) {
  QelTest::WriteFile(CONFIG_FILE_DIR + STUDENT_INFO,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StudentInfo><StudentID>" +
                         Escape(id) + "</StudentID><StudentName>" + Escape(name) +
                         "</StudentName></StudentInfo>\n");
}

// LockStatus is written as 4 when locked and 5 otherwise; the other fields are the same for both.
void WriteLockScheduleXml(bool locked) {
  QelTest::WriteFile(CONFIG_FILE_DIR + LOCK_SCHEDULE,
                     std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LockSchedule>"
                                 "<AutoLock>0</AutoLock><LockStatus>") +
                         (locked ? "4" : "5") +
                         "</LockStatus><ManualLock>1</ManualLock><ManualLockOption>0"
                         "</ManualLockOption><AutomaticLockTimeList/></LockSchedule>\n");
}

// Only the image path varies; font and a single current theme are fixed.
void WriteThemeXml(const std::string& imagePath) {
  QelTest::WriteFile(CONFIG_FILE_DIR + QEL_THEME,
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QELTheme><ImagePath>" +
                         Escape(imagePath) +
                         "</ImagePath><FontName>Sans</FontName><FontSize>10</FontSize>"
                         "<ThemeList><Theme ThemeName=\"Blue\" IsCurrentTheme=\"1\"/>"
                         "</ThemeList></QELTheme>\n");
}

// The parent directory is made first. gdk_pixbuf_fill takes 0xRRGGBBAA, so the colour is shifted
// left 8 and given full alpha: 0x2050c0 becomes 0x2050c0ff. A failed save is reported as a test
// failure carrying GLib's message, or the path when there is none.
void WriteIcon(const std::string& path, guint32 rgb, int size) {
  QelTest::MakeDirs(path.substr(0, path.rfind('/')));
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xff);
  GError* error = nullptr;
  ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, NULL))
      << (error ? error->message : path);
  g_object_unref(pixbuf);
}

namespace {
// Width goes above bit 40, height from bit 24, and the centre pixel's RGB in the low 24 bits: a
// 48x48 picture of 0xe0a030 gives (48<<40)|(48<<24)|0xe0a030. Pictures differing only away from
// the centre share a signature; null gives 0.
guint64 SignatureOfPixbuf(GdkPixbuf* pixbuf) {
  if (!pixbuf) {
    return 0;
  }
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + (h / 2) * gdk_pixbuf_get_rowstride(pixbuf) +
                    (w / 2) * gdk_pixbuf_get_n_channels(pixbuf);
  const guint32 rgb = (p[0] << 16) | (p[1] << 8) | p[2];
  return (static_cast<guint64>(w) << 40) | (static_cast<guint64>(h) << 24) | rgb;
}
}  // namespace

// Gives 0 for a widget that is not an image or an image not holding a pixbuf, so 0 does not tell
// these cases apart from a null pixbuf.
guint64 SignatureOfImage(GtkWidget* image) {
  if (!GTK_IS_IMAGE(image) || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_PIXBUF) {
    return 0;
  }
  return SignatureOfPixbuf(gtk_image_get_pixbuf(GTK_IMAGE(image)));
}

// The load error is discarded; an unreadable file gives 0.
guint64 SignatureOfFile(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  guint64 signature = SignatureOfPixbuf(pixbuf);
  if (pixbuf) {
    g_object_unref(pixbuf);
  }
  return signature;
}

// Scales the longer side to size, rounding to nearest and keeping at least one pixel: 128x64 at 48
// has scale 0.375 and becomes 48x24, then is signed like a shown image.
guint64 SignatureOfFileAt(const std::string& path, int size) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) {
    return 0;
  }
  const int w = gdk_pixbuf_get_width(pixbuf);
  const int h = gdk_pixbuf_get_height(pixbuf);
  const double scale = static_cast<double>(size) / std::max(w, h);
  GdkPixbuf* sized = gdk_pixbuf_scale_simple(pixbuf, std::max(1, static_cast<int>(w * scale + 0.5)),
                                             std::max(1, static_cast<int>(h * scale + 0.5)),
                                             GDK_INTERP_BILINEAR);
  guint64 signature = SignatureOfPixbuf(sized);
  g_object_unref(sized);
  g_object_unref(pixbuf);
  return signature;
}

// The old record is removed so Runs counts only runs from now on. m_hadInstalled is set true only
// when the rename succeeds, and only then does the destructor move the original back.
StagedProgram::StagedProgram(const std::string& name)
    : m_path(QEL_BIN_PATH + name),
      m_aside(m_path + ".aside-for-test"),
      m_record(QEL_BIN_PATH + name + ".runs") {
  QelTest::RemovePath(m_record);
  if (QelTest::FileExists(m_path)) {
    m_hadInstalled = rename(m_path.c_str(), m_aside.c_str()) == 0;
    EXPECT_TRUE(m_hadInstalled) << "cannot move " << m_path << " aside";
  }
}

// Removes whatever stands at m_path, a recorder or nothing, before renaming the original back into
// place.
StagedProgram::~StagedProgram() {
  QelTest::RemovePath(m_path);
  QelTest::RemovePath(m_record);
  if (m_hadInstalled) {
    rename(m_aside.c_str(), m_path.c_str());
  }
}

// Each run appends one "ran" line to the record, then runs the extra shell text; chmod 0755 makes
// the script executable.
void StagedProgram::InstallRecorder(const std::string& extra) {
  QelTest::WriteFile(m_path, "#!/bin/sh\necho ran >> '" + m_record + "'\n" + extra + "\n");
  chmod(m_path.c_str(), 0755);
}

// Counts each occurrence of "ran", searching again from one past the last match: "ran\nran\n"
// gives 2.
int StagedProgram::Runs() const {
  const std::string record = QelTest::ReadFile(m_record);
  int runs = 0;
  for (size_t at = record.find("ran"); at != std::string::npos; at = record.find("ran", at + 1)) {
    ++runs;
  }
  return runs;
}

// Returns the text of the first label QelTest::Descendants yields, or "" when there is none.
std::string LabelOf(GtkWidget* widget) {
  for (GtkWidget* w : QelTest::Descendants(widget)) {
    if (GTK_IS_LABEL(w)) {
      return gtk_label_get_text(GTK_LABEL(w));
    }
  }
  return "";
}

GtkWidget* ImageOf(GtkWidget* widget) {
  for (GtkWidget* w : QelTest::Descendants(widget)) {
    if (GTK_IS_IMAGE(w)) {
      return w;
    }
  }
  return nullptr;
}

// A page index outside GetPageFixed gives an empty list. Buttons of every table under the page are
// taken with their attach column and row, then sorted by row, then column: (row 0, column 5)
// precedes (row 1, column 0).
std::vector<Placed> ApplicationButtons(LumadeckWindow& shell, int page) {
  std::vector<Placed> placed;
  if (page < 0 || page >= static_cast<int>(shell.GetPageFixed().size())) {
    return placed;
  }
  for (GtkWidget* grid : QelTest::Descendants(shell.GetPageFixed()[page])) {
    if (!GTK_IS_TABLE(grid)) {
      continue;
    }
    GList* children = gtk_container_get_children(GTK_CONTAINER(grid));
    for (GList* c = children; c; c = c->next) {
      GtkWidget* button = GTK_WIDGET(c->data);
      guint column = 0;
      guint row = 0;
      gtk_container_child_get(GTK_CONTAINER(grid), button, "left-attach", &column, "top-attach",
                              &row, NULL);
      placed.push_back({LabelOf(button), column, row, button});
    }
    g_list_free(children);
  }
  // Table children come newest first; order them as the student reads them.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  return placed;
}

// Tables are gathered page by page in the order of GetPageFixed.
std::vector<GtkWidget*> PageGrids(LumadeckWindow& shell) {
  std::vector<GtkWidget*> grids;
  for (GtkWidget* fixed : shell.GetPageFixed()) {
    for (GtkWidget* widget : QelTest::Descendants(fixed)) {
      if (GTK_IS_TABLE(widget)) {
        grids.push_back(widget);
      }
    }
  }
  return grids;
}

std::vector<std::string> TabLabels(LumadeckWindow& shell) {
  std::vector<std::string> labels;
  for (int i = 0; i < shell.GetControl().ButtonCount(); ++i) {
    labels.push_back(LabelOf(GTK_WIDGET(shell.GetControl().GetButton(i))));
  }
  return labels;
}

// Each test gets its own icon directory. The two StagedPrograms move any installed programs aside,
// leaving nothing at their paths until InstallRecorder. The other four configuration files are
// removed, so a test has none unless it writes them.
void ShellTest::SetUp() {
  m_iconDir = QelTest::MakeTempDir("lumadeck-icons");
  m_tutorseek = std::make_unique<StagedProgram>(QEL_BIN_TUTORSEEK);
  m_pupilcard = std::make_unique<StagedProgram>(QEL_BIN_STUDENT_INFO);
  WriteStudentInfoXml("S-1", "Ada");
  QelTest::RemovePath(CONFIG_FILE_DIR + LUMADECK);
  QelTest::RemovePath(CONFIG_FILE_DIR + FAVORITE);
  QelTest::RemovePath(CONFIG_FILE_DIR + LOCK_SCHEDULE);
  QelTest::RemovePath(CONFIG_FILE_DIR + QEL_THEME);
}

// The shell is deleted before the daemon and staged programs are reset and the icon files it was
// built from are removed.
void ShellTest::TearDown() {
  DeleteShell();
  m_daemon.reset();
  m_tutorseek.reset();
  m_pupilcard.reset();
  QelTest::RemovePath(m_iconDir);
}

LumadeckWindow& ShellTest::MakeShell() {
  m_shell = std::make_unique<LumadeckWindow>();
  m_shell->LumadeckWindowInit();
  return *m_shell;
}

namespace {
// Returning FALSE removes the idle source after one call.
gboolean DestroyWindowIdle(gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  return FALSE;
}
}  // namespace

// With no shell there is nothing to do. The GDK lock is released around LumadeckWindowClose and
// taken again, so the test goes on holding it as before.
void ShellTest::DeleteShell() {
  if (!m_shell) {
    return;
  }
  // As in the program: the window is destroyed inside the main loop, which that ends.
  if (GtkWidget* window = m_shell->GetWindow()) {
    gdk_threads_add_idle(DestroyWindowIdle, window);
    gtk_main();
  }
  gdk_threads_leave();
  m_shell->LumadeckWindowClose();
  m_shell.reset();
  gdk_threads_enter();
}

bool ShellTest::StartDaemon() {
  m_daemon = std::make_unique<QelTest::StudentDaemonProcess>();
  return m_daemon->Start();
}

bool ShellTest::WaitForClients(size_t count) {
  return QelTest::StudentDaemonProcess::WaitForClients(count);
}

// A nonzero exit status is reported with the command's stderr as a non-fatal failure; the result
// is returned either way.
QelTest::CommandResult ShellTest::Control(const std::vector<std::string>& args) {
  QelTest::CommandResult result = QelTest::StudentDaemonProcess::Control(args);
  EXPECT_EQ(0, result.status) << result.err;
  return result;
}

namespace {
// Calls the given method on the mock interface of the notification service with a five-second
// timeout. Returns null when there is no session bus or the call fails, the latter also recorded
// as a non-fatal failure; the caller unrefs a reply.
GVariant* CallNotificationMock(const char* method, GVariant* args) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    return nullptr;
  }
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.DBus.Mock", method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      &error);
  if (!reply) {
    ADD_FAILURE() << "notification server: " << error->message;
    g_error_free(error);
  }
  g_object_unref(bus);
  return reply;
}
}  // namespace

// Discards the calls recorded so far, so a later Balloons call sees only newer notifications.
void ClearBalloons() {
  if (GVariant* reply = CallNotificationMock("ClearCalls", nullptr)) {
    g_variant_unref(reply);
  }
}

// The reply's first child is the array of recorded calls; child 1 of each call holds the Notify
// arguments, where index 3 is the summary and 4 the body, each boxed in a variant.
std::vector<Balloon> Balloons() {
  std::vector<Balloon> balloons;
  GVariant* reply = CallNotificationMock("GetMethodCalls", g_variant_new("(s)", "Notify"));
  if (!reply) {
    return balloons;
  }
  GVariant* calls = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
    GVariant* call = g_variant_get_child_value(calls, i);
    GVariant* args = g_variant_get_child_value(call, 1);
    Balloon balloon;
    GVariant* boxed = g_variant_get_child_value(args, 3);
    GVariant* value = g_variant_get_variant(boxed);
    balloon.summary = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(boxed);
    boxed = g_variant_get_child_value(args, 4);
    value = g_variant_get_variant(boxed);
    balloon.body = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(boxed);
    balloons.push_back(balloon);
    g_variant_unref(args);
    g_variant_unref(call);
  }
  g_variant_unref(calls);
  g_variant_unref(reply);
  return balloons;
}

// Names the file name.png in this test's icon directory and writes it at WriteIcon's default size.
std::string ShellTest::Icon(const std::string& name, guint32 rgb) {
  const std::string path = m_iconDir + "/" + name + ".png";
  WriteIcon(path, rgb);
  return path;
}

}  // namespace LumadeckTest
