// Pictures named in settings that any student can change (the background, favorites' icons,
// icons of the shared files). Such a path may lead to a FIFO, a device or a huge picture that
// another student planted, so a picture is read only from a regular file, without blocking,
// bounded in bytes and in pixels, and decoded at the size it is shown. Pictures are cached by
// their content: many paths to one picture cost one decoding.
//
//   QELPicture::Cache cache;
//   GdkPixbuf* icon = cache.Get(path, 48, 48, QELPicture::kIconLimits);  // borrowed, or null
//
// A refused or undecodable picture gives null and one level-2 log line per path and cache; the
// caller shows its default picture. Main thread only (or with the GDK lock).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>

namespace QELPicture {

struct Limits {
  std::size_t maxBytes;
  long long maxPixels;  // width x height of the picture as stored
  bool enlarge;         // a smaller picture is enlarged to the size shown
};

// Icons are shown at one size (48 pixels at most), small ones enlarged; a background fills a
// screen and is enlarged only where it is drawn.
constexpr Limits kIconLimits{1024 * 1024, 1024LL * 1024, true};
constexpr Limits kBackgroundLimits{32 * 1024 * 1024, 25LL * 1000 * 1000, false};

// Reads path as a regular file of at most limits.maxBytes; false (with error) otherwise.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content,
                     std::string& error);

// Decodes the picture in content so that it fits into width x height (its shape kept; larger
// than stored only when limits.enlarge). Null (with error) when it is not a picture or exceeds the
// limits.
GdkPixbuf* Decode(const std::string& content, int width, int height, const Limits& limits,
                  std::string& error);

class Cache {
 public:
  Cache() = default;
  ~Cache();
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // The picture at path fitted into width x height (borrowed, valid until Clear), or null.
  GdkPixbuf* Get(const std::string& path, int width, int height, const Limits& limits);
  // Drops every reference the cache holds; pictures already shown keep theirs.
  void Clear();

  // Rounds, for a caller that shows the same files again and again (the shell's rebuilds): after
  // BeginRound every path is looked at again on its next Get, as a file may have changed, but a
  // content decoded in the last round is not decoded again, and a path refused in the last
  // round is not logged again. A file whose identity (device, inode, size, modification and
  // change times) is what it was when last read, and whose last change was well before that
  // read, is not read again. EndRound drops the pictures no Get of this round led to.
  void BeginRound();
  void EndRound();

 private:
  // What a file was when it was last read: its content key, and the identity stat gave then.
  struct Seen {
    dev_t device;
    ino_t inode;
    off_t size;
    long long modifiedNs;
    long long changedNs;
    std::string contentKey;
  };

  // The content key for path, read (and decoded) when its identity does not vouch for what was
  // read last time; empty with error when the file cannot be read.
  std::string ContentKey(const std::string& path, const std::string& pathKey, int width, int height,
                         const Limits& limits, std::string& error);

  std::map<std::string, GdkPixbuf*> m_ByPath;     // path and size to picture (or null)
  std::map<std::string, GdkPixbuf*> m_ByContent;  // checksum and size to picture (or null)
  std::set<std::string> m_UsedContent;            // content keys asked for this round
  std::set<std::string> m_FailedBefore;           // path keys refused in the last round
  std::map<std::string, Seen> m_Seen;             // path key to the file as last read
};

}  // namespace QELPicture
