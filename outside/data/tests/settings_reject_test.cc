// Documents that are malformed, hostile, of the wrong kind or out of bounds are refused whole:
// non-zero result, the object left empty, nothing of the document kept.
#include <sys/stat.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "qel_test_util.h"
#include "settings_samples.h"

using namespace LibQELData;

namespace {

// Written by the fixture into the file the external-entity cases name. A load that pulled it in
// would show it in the object's description, which each case checks at its end.
const char kSecret[] = "TOP-SECRET-4711";

std::string Repeat(const std::string& text, std::size_t times) {
  // Reserves the final size once, since the billion-laughs and section texts are built from many
  // copies.
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// Each entity lolN holds ten references to lolN-1, so lol9 expands to 10^9 copies of "lol", about
// 3 GB, from a document of under 1 KB; the case expects it refused.
std::string BillionLaughs() {
  std::string doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE StudentInfo [\n<!ENTITY lol0 \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    doc += "<!ENTITY lol" + std::to_string(i) + " \"" +
           Repeat("&lol" + std::to_string(i - 1) + ";", 10) + "\">\n";
  }
  return doc + "]>\n<StudentInfo><StudentName>&lol9;</StudentName></StudentInfo>\n";
}

// Where the external-entity case points; written by the fixture.
std::string SecretPath() { return std::string(QEL_TEST_TMP) + "/data-secret.txt"; }

// make builds a fresh object of the kind under test, and text builds the document on demand, so
// large or path-dependent texts are made only when a test runs.
struct RejectCase {
  const char* name;
  std::function<std::unique_ptr<CQELDataProvider>()> make;
  std::function<std::string()> text;
};

// Names the case in test output instead of its bytes.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

// Returns a factory, so each call gives a new, empty object of type T; the fixture calls it twice
// per case.
template <class T>
std::function<std::unique_ptr<CQELDataProvider>()> Make() {
  return [] { return std::make_unique<T>(); };
}

std::function<std::string()> Text(const std::string& text) {
  return [text] { return text; };
}

std::string Schedule(const std::string& inner) {
  return "<LockSchedule>" + inner + "</LockSchedule>";
}

// Wraps one Section element in a schedule with AutoLock on, so only the attributes given decide
// whether the document is refused.
std::string Section(const std::string& attributes) {
  return Schedule("<AutoLock>1</AutoLock><AutomaticLockTimeList><Section " + attributes +
                  "/></AutomaticLockTimeList>");
}

// Names become test names, so each stays a single word. The cases cover syntax, the kind of
// document, entity handling, size, and field values outside what each field allows.
const RejectCase kCases[] = {
    {"Empty", Make<CStudentInfoData>(), Text("")},
    {"NotXml", Make<CStudentInfoData>(), Text("StudentID=1")},
    {"Unclosed", Make<CStudentInfoData>(), Text("<StudentInfo><StudentID>1</StudentInfo>")},
    {"TrailingGarbage", Make<CStudentInfoData>(), Text("<StudentInfo/><StudentInfo/>")},
    {"WrongRoot", Make<CStudentInfoData>(), Text("<Favorite/>")},
    {"HarmlessDoctype", Make<CStudentInfoData>(),
     Text("<!DOCTYPE StudentInfo><StudentInfo><StudentID>1</StudentID></StudentInfo>")},
    {"BillionLaughs", Make<CStudentInfoData>(), BillionLaughs},
    {"ExternalEntity", Make<CStudentInfoData>(),
     [] {
       // The entity names the secret file by a file URI. A refusal shows the entity is not
       // resolved, and the description check shows its text never reached the object.
       return "<?xml version=\"1.0\"?><!DOCTYPE StudentInfo [<!ENTITY x SYSTEM \"file://" +
              SecretPath() + "\">]><StudentInfo><StudentName>&x;</StudentName></StudentInfo>";
     }},
    {"ExternalSubset", Make<CStudentInfoData>(),
     [] {
       // Here the secret file is named as an external DTD subset rather than as an entity.
       return "<!DOCTYPE StudentInfo SYSTEM \"" + SecretPath() +
              "\"><StudentInfo><StudentID>1</StudentID></StudentInfo>";
     }},
    {"UndeclaredEntity", Make<CStudentInfoData>(),
     Text("<StudentInfo><StudentName>&x;</StudentName></StudentInfo>")},
    {"FieldTooLong", Make<CStudentInfoData>(),
     Text("<StudentInfo><StudentName>" + std::string(5000, 'a') + "</StudentName></StudentInfo>")},
    // Refused before parsing, which would take quadratic time in their number.
    {"ManyAttributes", Make<CStudentInfoData>(),
     [] {
       // Builds 5000 attributes of the form a0="" through a4999="" on the root element.
       std::string attributes;
       for (int i = 0; i < 5000; ++i) {
         attributes += " a" + std::to_string(i) + "=\"\"";
       }
       return "<StudentInfo" + attributes +
              "><StudentID>1</StudentID><StudentName>Ann</StudentName></StudentInfo>";
     }},
    {"DocumentTooLarge", Make<CStudentInfoData>(),
     Text("<StudentInfo>" + std::string(4 * 1024 * 1024, ' ') + "</StudentInfo>")},
    {"AutoLockTwo", Make<CLockScheduleData>(), Text(Schedule("<AutoLock>2</AutoLock>"))},
    {"LockStatusNegative", Make<CLockScheduleData>(), Text(Schedule("<LockStatus>-1</LockStatus>"))},
    {"LockStatusWord", Make<CLockScheduleData>(), Text(Schedule("<LockStatus>five</LockStatus>"))},
    {"LockStatusEmpty", Make<CLockScheduleData>(), Text(Schedule("<LockStatus></LockStatus>"))},
    {"LockStatusHuge", Make<CLockScheduleData>(),
     Text(Schedule("<LockStatus>99999999999</LockStatus>"))},
    {"DayOfWeekSeven", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"7\" StartTime=\"08:00\" EndTime=\"09:00\""))},
    {"HourTwentyFive", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"1\" StartTime=\"25:00\" EndTime=\"26:00\""))},
    {"MinuteSixty", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"1\" StartTime=\"08:60\" EndTime=\"09:00\""))},
    {"PastMidnight", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"1\" StartTime=\"23:00\" EndTime=\"24:01\""))},
    {"EndBeforeStart", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"1\" StartTime=\"10:00\" EndTime=\"09:00\""))},
    {"EmptySection", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"1\" StartTime=\"10:00\" EndTime=\"10:00\""))},
    {"TimeWithoutColon", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"1\" StartTime=\"8\" EndTime=\"09:00\""))},
    {"SectionWithoutEnd", Make<CLockScheduleData>(),
     Text(Section("DayOfWeek=\"1\" StartTime=\"08:00\""))},
    {"TooManySections", Make<CLockScheduleData>(),
     Text(Schedule("<AutomaticLockTimeList>" +
                   Repeat("<Section DayOfWeek=\"1\" StartTime=\"08:00\" EndTime=\"09:00\"/>",
                          4097) +
                   "</AutomaticLockTimeList>"))},
    {"EnableThree", Make<CLumadeckData>(),
     Text("<Lumadeck><Category Name=\"A\"><Application Name=\"x\" Path=\"/x\" Enable=\"3\"/>"
          "</Category></Lumadeck>")},
    {"ApplicationWithoutPath", Make<CLumadeckData>(),
     Text("<Lumadeck><Category Name=\"A\"><Application Name=\"x\"/></Category></Lumadeck>")},
    {"CategoryWithoutName", Make<CLumadeckData>(),
     Text("<Lumadeck><Category CategoryIcon=\"/i.png\"/></Lumadeck>")},
    {"FavoriteWithoutName", Make<CFavoriteData>(),
     Text("<Favorite><Application Path=\"/x\"/></Favorite>")},
    {"FontSizeNegative", Make<CQELThemeData>(), Text("<QELTheme><FontSize>-1</FontSize></QELTheme>")},
    {"FontSizeWithUnit", Make<CQELThemeData>(),
     Text("<QELTheme><FontSize>12pt</FontSize></QELTheme>")},
    {"CurrentThemeTwo", Make<CQELThemeData>(),
     Text("<QELTheme><ThemeList><Theme ThemeName=\"B\" IsCurrentTheme=\"2\"/></ThemeList>"
          "</QELTheme>")},
    {"UsbTwo", Make<CQELSystemSettingData>(),
     Text("<QELSystemSetting><USBStorageenabled>2</USBStorageenabled></QELSystemSetting>")},
};

// A valid document of the same kind, loaded first so that emptying can be observed.
std::string ValidTextFor(CQELDataProvider& data) {
  // Each dynamic_cast picks the sample that matches the object's dynamic type. The sample is saved
  // to XML, so the load under test starts from a document the library itself wrote.
  std::unique_ptr<CQELDataProvider> sample;
  if (dynamic_cast<CStudentInfoData*>(&data)) {
    sample = DataTest::SampleStudentInfo();
  }
  if (dynamic_cast<CLockScheduleData*>(&data)) {
    sample = DataTest::SampleLockSchedule();
  }
  if (dynamic_cast<CLumadeckData*>(&data)) {
    sample = DataTest::SampleLumadeck(2, 2, "v");
  }
  if (dynamic_cast<CFavoriteData*>(&data)) {
    sample = DataTest::SampleFavorites();
  }
  if (dynamic_cast<CQELThemeData*>(&data)) {
    sample = DataTest::SampleTheme();
  }
  if (dynamic_cast<CQELSystemSettingData*>(&data)) {
    sample = DataTest::SampleSystemSetting();
  }
  std::string xml;
  EXPECT_EQ(0, sample->Save2String(xml));
  return xml;
}

// SetUp rewrites the secret file before every case, so the external-entity cases always point at
// an existing file.
class Rejected : public ::testing::TestWithParam<RejectCase> {
 protected:
  void SetUp() override {
    dir_ = QelTest::MakeTempDir("data-reject");
    QelTest::WriteFile(SecretPath(), kSecret);
  }
  void TearDown() override { QelTest::RemovePath(dir_); }

  // Loads a valid document, then the bad one through load; the object must end up empty.
  void ExpectRefusedAndEmpty(const std::function<int(CQELDataProvider&)>& load) {
    // A valid load must change the description first. Otherwise an object that ignored every load
    // would pass the emptiness check.
    auto data = GetParam().make();
    ASSERT_EQ(0, data->LoadFromString(ValidTextFor(*data)));
    // The description of a fresh object from the same factory is the reference for what empty
    // looks like.
    const std::string emptyDescription = DataTest::Describe(*GetParam().make());
    ASSERT_NE(emptyDescription, DataTest::Describe(*data));

    // The bad load must fail and must also clear what the valid load put in.
    EXPECT_NE(0, load(*data));
    EXPECT_EQ(emptyDescription, DataTest::Describe(*data));
    EXPECT_EQ(std::string::npos, DataTest::Describe(*data).find(kSecret));
  }
  std::string dir_;
};

TEST_P(Rejected, FromString) {
  ExpectRefusedAndEmpty([](CQELDataProvider& d) { return d.LoadFromString(GetParam().text()); });
}

// The same text reaches LoadFromFile through a file in the fixture's temporary folder, so loading
// from a string and from a file are held to one rule.
TEST_P(Rejected, FromFile) {
  const std::string path = dir_ + "/bad.xml";
  QelTest::WriteFile(path, GetParam().text());
  ExpectRefusedAndEmpty([&](CQELDataProvider& d) { return d.LoadFromFile(path); });
}

// Every case runs under both tests above.
INSTANTIATE_TEST_SUITE_P(Documents, Rejected, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RejectedFiles, MissingFolderAndFifoLeaveTheObjectEmpty) {
  const std::string dir = QelTest::MakeTempDir("data-reject-files");
  const std::string fifo = dir + "/fifo.xml";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Covers a missing file, a folder, a FIFO and an empty path. Each load starts from a filled
  // sample so that emptying is visible.
  for (const std::string& path : {dir + "/missing.xml", dir, fifo, std::string()}) {
    SCOPED_TRACE(path);
    auto data = DataTest::SampleStudentInfo();
    EXPECT_NE(0, data->LoadFromFile(path));
    CStudentInfoData empty;
    EXPECT_EQ(DataTest::Describe(empty), DataTest::Describe(*data));
  }
  QelTest::RemovePath(dir);
}

// A filled object whose values break a bound must not be saved: the string keeps its old text and
// the file keeps its previous content.
TEST(RejectedSaves, OutOfBoundsContentIsNotWritten) {
  const std::string dir = QelTest::MakeTempDir("data-reject-save");
  const std::string path = dir + "/QELTheme.xml";
  QelTest::WriteFile(path, "previous");

  std::vector<std::pair<const char*, std::function<std::unique_ptr<CQELDataProvider>()>>> cases = {
      {"negative font size", [] { auto t = DataTest::SampleTheme(); t->SetFontSize(-5); return t; }},
      {"control character", [] { auto s = DataTest::SampleStudentInfo(); s->SetStudentName("a\x01"); return s; }},
      {"section ends first", [] {
         auto l = DataTest::SampleLockSchedule();
         // An end time of 0 can never be after the start, so the section is empty or reversed.
         l->GetPAutomaticLockTimeList()->front()->SetEndTime(0);
         return l;
       }},
      {"day eight", [] {
         auto l = DataTest::SampleLockSchedule();
         l->GetPAutomaticLockTimeList()->front()->SetDayOfWeek(8);
         return l;
       }},
      {"enable two", [] {
         auto s = DataTest::SampleLumadeck(1, 1, "e");
         s->GetPCategoryInfoList()->front()->GetPApplicationInfoList()->front()->SetEnable(2);
         return s;
       }},
  };
  // The same file path is used for every kind of data, so each failed save is checked against the
  // same "previous" text.
  for (auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    auto data = make();
    std::string xml = "untouched";
    EXPECT_NE(0, data->Save2String(xml));
    EXPECT_EQ("untouched", xml);
    EXPECT_NE(0, data->Save2File(path));
    EXPECT_EQ("previous", QelTest::ReadFile(path));
  }
  QelTest::RemovePath(dir);
}

}  // namespace
