// The teacher list file: the teachers a search finds and, for each, the connection state a
// connect attempt ends in, so that demonstrations and tests can produce every state.
//
//   <TeacherInfo>
//     <Teacher Name="Ms Rowan" ConnectResult="2"/>
//     <Teacher Name="Mr Adeyemi" ConnectResult="4"/>
//   </TeacherInfo>
//
// ConnectResult is a connection state, 0 to 10; without it the attempt succeeds (2, connected).
// A teacher with an Address (HOST:PORT, or HOST for the default port) is a real teacher reached
// over the teacher link, for networks where teachers are not discovered; one without an Address
// is simulated with its ConnectResult (for demonstrations and tests).
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace StudentDaemon {

struct TeacherEntry {
  std::string name;
  int connectResult = 2;
  std::string address;  // empty: a simulated teacher
};

// false with error set for malformed or out-of-bounds text; entries keep the file's order.
bool ParseTeacherList(const std::string& xml, std::vector<TeacherEntry>& entries,
                      std::string& error);
// A missing file is an empty list; false for an unreadable or invalid one.
bool LoadTeacherList(const std::string& path, std::vector<TeacherEntry>& entries,
                     std::string& error);
// The list at path as last read; the file is read again only when it has changed (another file,
// size or time), so a flood of searches costs no parsing.
class TeacherListCache {
 public:
  explicit TeacherListCache(std::string path) : m_strPath(std::move(path)) {}
  // As LoadTeacherList.
  bool Get(std::vector<TeacherEntry>& entries, std::string& error);

 private:
  std::string m_strPath;
  bool m_bRead = false;
  struct stat m_Seen {};  // st_ino 0: the file was missing
  bool m_bOk = true;
  std::vector<TeacherEntry> m_Entries;
  std::string m_strError;
};

// Checks xml, then replaces the file atomically; false (file unchanged) otherwise.
bool StoreTeacherList(const std::string& path, const std::string& xml, std::string& error);

}  // namespace StudentDaemon
