#include "QELPicture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "LibQELData.h"

namespace QELPicture {

namespace {

// Fed to the decoder in small pieces, so that a picture refused for its size (known from its
// header) is never decoded.
constexpr std::size_t kFeedBytes = 4096;

struct Decoding {
  int width;
  int height;
  const Limits& limits;
  bool tooLarge = false;
  int storedWidth = 0;
  int storedHeight = 0;
};

void SizePreparedStatic(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* decoding = static_cast<Decoding*>(data);
  decoding->storedWidth = width;
  decoding->storedHeight = height;
  if (width <= 0 || height <= 0 ||
      static_cast<long long>(width) * height > decoding->limits.maxPixels) {
    decoding->tooLarge = true;
    // A size of 0 makes the decoder stop at once, before it allocates the picture.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  double scale = std::min(static_cast<double>(decoding->width) / width,
                          static_cast<double>(decoding->height) / height);
  if (!decoding->limits.enlarge) {
    scale = std::min(1.0, scale);
  }
  gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(width * scale + 0.5)),
                             std::max(1, static_cast<int>(height * scale + 0.5)));
}

constexpr long long kNsPerSecond = 1000LL * 1000 * 1000;
// Two seconds: the coarsest time resolution of a file system a picture may sit on (FAT's).
constexpr long long kSettledNs = 2 * kNsPerSecond;

std::string SizeKey(int width, int height) {
  return "\n" + std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& content,
                     std::string& error) {
  content.clear();
  // Checked before opening too, so that no device is ever opened.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    close(fd);
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    error = "larger than " + std::to_string(maxBytes) + " bytes";
    close(fd);
    return false;
  }
  // Sized by the file, not by the bound: a bound of megabytes for a file of a few kilobytes
  // would be filled and handed to the allocator at every read. One byte more shows a file that
  // grew meanwhile; it then gets room up to the bound.
  std::string buffer(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t n = read(fd, &buffer[total], buffer.size() - total);
    if (n > 0 && total + static_cast<std::size_t>(n) == buffer.size() &&
        buffer.size() <= maxBytes) {
      total += static_cast<std::size_t>(n);
      buffer.resize(std::min(maxBytes + 1, buffer.size() * 2));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      error = std::string("cannot read: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) {
      break;
    }
    total += static_cast<std::size_t>(n);
  }
  close(fd);
  if (total > maxBytes) {
    error = "larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  buffer.resize(total);
  content.swap(buffer);
  return true;
}

GdkPixbuf* Decode(const std::string& content, int width, int height, const Limits& limits,
                  std::string& error) {
  Decoding decoding{std::max(1, width), std::max(1, height), limits};
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(SizePreparedStatic), &decoding);
  GError* failure = nullptr;
  bool fed = true;
  for (std::size_t done = 0; done < content.size() && fed && !decoding.tooLarge;
       done += kFeedBytes) {
    const std::size_t piece = std::min(kFeedBytes, content.size() - done);
    fed = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(content.data() + done),
                                  piece, &failure);
  }
  // Closing a loader that stopped early reports the picture incomplete; that is expected here.
  GError* closing = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader, fed ? &closing : nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (decoding.tooLarge) {
    error = "picture of " + std::to_string(decoding.storedWidth) + "x" +
            std::to_string(decoding.storedHeight) + " pixels is larger than allowed";
  } else if (!fed || !closed) {
    GError* shown = failure != nullptr ? failure : closing;
    error = std::string("not a picture: ") + (shown != nullptr ? shown->message : "?");
  } else if (GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader)) {
    pixbuf = GDK_PIXBUF(g_object_ref(decoded));
  } else {
    error = "not a picture";
  }
  g_clear_error(&failure);
  g_clear_error(&closing);
  g_object_unref(loader);
  return pixbuf;
}

Cache::~Cache() { Clear(); }

GdkPixbuf* Cache::Get(const std::string& path, int width, int height, const Limits& limits) {
  const std::string pathKey = path + SizeKey(width, height);
  auto known = m_ByPath.find(pathKey);
  if (known != m_ByPath.end()) {
    return known->second;
  }
  std::string error;
  GdkPixbuf* pixbuf = nullptr;
  if (path.empty()) {
    error = "no file named";
  } else {
    const std::string contentKey = ContentKey(path, pathKey, width, height, limits, error);
    if (!contentKey.empty()) {
      m_UsedContent.insert(contentKey);
      pixbuf = m_ByContent.at(contentKey);
      if (pixbuf == nullptr && error.empty()) {
        error = "not a picture, or larger than allowed";
      }
    }
  }
  if (pixbuf != nullptr) {
    g_object_ref(pixbuf);
  } else if (!path.empty() && m_FailedBefore.count(pathKey) == 0) {
    LibQELData::CQELLog::WriteLine("Picture " + path + " not shown: " + error,
                                   LibQELData::QEL_LOG_FAILURE, "", false);
  }
  m_ByPath.emplace(pathKey, pixbuf);
  return pixbuf;
}

std::string Cache::ContentKey(const std::string& path, const std::string& pathKey, int width,
                              int height, const Limits& limits, std::string& error) {
  struct stat st {};
  const bool found = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const long long modifiedNs = st.st_mtim.tv_sec * kNsPerSecond + st.st_mtim.tv_nsec;
  const long long changedNs = st.st_ctim.tv_sec * kNsPerSecond + st.st_ctim.tv_nsec;
  auto seen = m_Seen.find(pathKey);
  if (found && seen != m_Seen.end() && seen->second.device == st.st_dev &&
      seen->second.inode == st.st_ino && seen->second.size == st.st_size &&
      seen->second.modifiedNs == modifiedNs && seen->second.changedNs == changedNs &&
      m_ByContent.count(seen->second.contentKey) != 0) {
    return seen->second.contentKey;
  }
  if (seen != m_Seen.end()) {
    m_Seen.erase(seen);
  }
  std::string content;
  if (!ReadRegularFile(path, limits.maxBytes, content, error)) {
    return std::string();
  }
  gchar* checksum = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(content.data()), content.size());
  const std::string contentKey = checksum + SizeKey(width, height) + (limits.enlarge ? "+" : "");
  g_free(checksum);
  if (m_ByContent.count(contentKey) == 0) {
    m_ByContent.emplace(contentKey, Decode(content, width, height, limits, error));
  }
  // The identity vouches for the content only when the file had settled before it was looked
  // at: a change within the file system's time resolution of that moment could keep every
  // field. The stat came before the read, so a change after it shows as a newer identity.
  const long long nowNs = g_get_real_time() * 1000;
  if (found && std::max(modifiedNs, changedNs) < nowNs - kSettledNs) {
    m_Seen[pathKey] = Seen{st.st_dev, st.st_ino, st.st_size, modifiedNs, changedNs, contentKey};
  }
  return contentKey;
}

void Cache::Clear() {
  for (auto* table : {&m_ByPath, &m_ByContent}) {
    for (auto& entry : *table) {
      if (entry.second != nullptr) {
        g_object_unref(entry.second);
      }
    }
    table->clear();
  }
  m_UsedContent.clear();
  m_FailedBefore.clear();
  m_Seen.clear();
}

void Cache::BeginRound() {
  m_FailedBefore.clear();
  for (auto& entry : m_ByPath) {
    if (entry.second != nullptr) {
      g_object_unref(entry.second);
    } else {
      m_FailedBefore.insert(entry.first);
    }
  }
  m_ByPath.clear();
  m_UsedContent.clear();
}

void Cache::EndRound() {
  for (auto seen = m_Seen.begin(); seen != m_Seen.end();) {
    seen = m_ByPath.count(seen->first) != 0 ? std::next(seen) : m_Seen.erase(seen);
  }
  for (auto entry = m_ByContent.begin(); entry != m_ByContent.end();) {
    if (m_UsedContent.count(entry->first) != 0) {
      ++entry;
      continue;
    }
    if (entry->second != nullptr) {
      g_object_unref(entry->second);
    }
    entry = m_ByContent.erase(entry);
  }
}

}  // namespace QELPicture
