/*
 * Filters the input of a TLS stream for GDBus, checking every byte read before GDBus sees it. A
 * Scanner follows the authentication text line by line until the line that opens the binary phase.
 * It then reads each message's 16-byte fixed header, computes the full message length and skips
 * the rest unread. A broken bound fails the read and marks the stream failed. NewBoundedStream
 * pairs this input with tls's own output and keeps tls alive on the result.
 */
#include "BoundedStream.h"

#include <cstring>

namespace {

// Authentication lines are short; a peer that talks on without ending them is cut off.
constexpr gsize kMaxAuthLine = 1024;
// Cap on the whole authentication text across all lines, 16384 bytes, counting the credentials
// byte.
constexpr gsize kMaxAuthBytes = 16 * 1024;
// The D-Bus fixed header: endianness byte, then the body length at offset 4 and the header-fields
// array length at offset 12.
constexpr gsize kHeaderBytes = 16;

struct Scanner {
  gsize maxMessage = 0;
  // True when scanning a client's text as the server (ends at BEGIN), false when scanning a
  // server's text (ends at OK).
  bool server = true;
  bool binary = false;
  // Text phase.
  char line[kMaxAuthLine + 1] = {};
  gsize lineLength = 0;
  gsize authBytes = 0;
  // Binary phase: the header being collected, then the rest of the message to pass.
  guint8 header[kHeaderBytes] = {};
  gsize headerLength = 0;
  // Bytes of the current message still to skip after its header; 64-bit because the computed total
  // can exceed 32 bits.
  guint64 remaining = 0;
};

// Reads the 32-bit value at p in the message's byte order: 'l' is little-endian, 'B' big-endian.
guint32 ReadUint32(const guint8* p, bool little) {
  return little ? (guint32(p[0]) | guint32(p[1]) << 8 | guint32(p[2]) << 16 | guint32(p[3]) << 24)
                : (guint32(p[3]) | guint32(p[2]) << 8 | guint32(p[1]) << 16 | guint32(p[0]) << 24);
}

bool ScanText(Scanner& s, guint8 byte, GError** error) {
  // Checks before storing: at most 16384 bytes of text in all, and at most 1024 bytes per line
  // including its CR LF.
  if (++s.authBytes > kMaxAuthBytes || s.lineLength >= kMaxAuthLine) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE,
                        "authentication text too long");
    return false;
  }
  s.line[s.lineLength++] = char(byte);
  // A line ends only on CR followed by LF; any other byte keeps collecting.
  if (s.lineLength < 2 || s.line[s.lineLength - 2] != '\r' || byte != '\n') {
    return true;
  }
  // Drops the CR LF and makes the line a C string.
  s.line[s.lineLength - 2] = '\0';
  const char* text = s.line;
  // The client's first byte is the credentials byte, before its first line.
  if (text[0] == '\0' && s.lineLength > 2) {
    text = s.line + 1;
  }
  // Once the peer's end line is seen, every later byte is parsed as messages: the server's scanner
  // waits for exactly BEGIN, the client's for OK followed by a space. Other lines such as AUTH or
  // DATA keep the text phase.
  s.binary = s.server ? strcmp(text, "BEGIN") == 0 : strncmp(text, "OK ", 3) == 0;
  s.lineLength = 0;
  return true;
}

bool ScanHeader(Scanner& s, guint8 byte, GError** error) {
  s.header[s.headerLength++] = byte;
  if (s.headerLength < kHeaderBytes) {
    return true;
  }
  s.headerLength = 0;
  // Any first byte other than 'l' or 'B' ends the link.
  if (s.header[0] != 'l' && s.header[0] != 'B') {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "not a D-Bus message");
    return false;
  }
  const bool little = s.header[0] == 'l';
  const guint64 bodyLength = ReadUint32(s.header + 4, little);
  const guint64 fieldsLength = ReadUint32(s.header + 12, little);
  // The fields array is padded to 8 bytes before the body. For example, 100 bytes of fields give
  // 16 + 100 = 116, rounded up to 120; a 50-byte body then makes 170. With both lengths below
  // 2^32, the 64-bit sum cannot overflow.
  const guint64 total = ((kHeaderBytes + fieldsLength + 7) & ~guint64(7)) + bodyLength;
  if (total > s.maxMessage) {
    g_set_error(error, G_IO_ERROR, G_IO_ERROR_MESSAGE_TOO_LARGE,
                "a message of %" G_GUINT64_FORMAT " bytes (at most %" G_GSIZE_FORMAT ")", total,
                s.maxMessage);
    return false;
  }
  // The 16 header bytes are already consumed, so only the remainder is skipped, 154 bytes in the
  // example above.
  s.remaining = total - kHeaderBytes;
  return true;
}

bool Scan(Scanner& s, const guint8* data, gsize length, GError** error) {
  for (gsize i = 0; i < length;) {
    if (!s.binary) {
      if (!ScanText(s, data[i++], error)) {
        return false;
      }
    } else if (s.remaining > 0) {
      // Skips as much of the current message as this buffer holds; a buffer may end mid-message,
      // and the count carries over to the next read.
      const gsize skip = gsize(MIN(guint64(length - i), s.remaining));
      s.remaining -= skip;
      i += skip;
    } else if (!ScanHeader(s, data[i++], error)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The GObject type: a filter stream over a pollable base.
G_BEGIN_DECLS
#define QEL_TYPE_BOUNDED_INPUT_STREAM (qel_bounded_input_stream_get_type())
G_DECLARE_FINAL_TYPE(QelBoundedInputStream, qel_bounded_input_stream, QEL, BOUNDED_INPUT_STREAM,
                     GFilterInputStream)
G_END_DECLS

struct _QelBoundedInputStream {
  GFilterInputStream parent;
  Scanner* scanner;
  gboolean failed;  // once a bound is broken, every further read fails too
};

static void qel_bounded_input_stream_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(QelBoundedInputStream, qel_bounded_input_stream,
                        G_TYPE_FILTER_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM,
                                              qel_bounded_input_stream_pollable_init))

static GInputStream* BaseOf(gpointer stream) {
  return g_filter_input_stream_get_base_stream(G_FILTER_INPUT_STREAM(stream));
}

// Runs the scanner over the bytes the base stream just returned. End of stream (0) and errors (-1)
// pass through unchanged. After a failure, every read that returns data reports a closed link
// instead.
static gssize Checked(QelBoundedInputStream* self, const void* buffer, gssize got,
                      GError** error) {
  if (got <= 0) {
    return got;
  }
  if (self->failed) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CLOSED, "link refused");
    return -1;
  }
  if (!Scan(*self->scanner, static_cast<const guint8*>(buffer), gsize(got), error)) {
    // The bytes just read are not handed on; this read and later ones with data return -1.
    self->failed = TRUE;
    return -1;
  }
  return got;
}

static gssize qel_bounded_read(GInputStream* stream, void* buffer, gsize count,
                               GCancellable* cancellable, GError** error) {
  auto* self = QEL_BOUNDED_INPUT_STREAM(stream);
  // Blocking reads go to the base stream and then through the same check as non-blocking ones.
  return Checked(self, buffer, g_input_stream_read(BaseOf(stream), buffer, count, cancellable,
                                                   error),
                 error);
}

static gboolean qel_bounded_can_poll(GPollableInputStream* stream) {
  GInputStream* base = BaseOf(stream);
  // Pollable only when the base stream is pollable and can poll.
  return G_IS_POLLABLE_INPUT_STREAM(base) &&
         g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(base));
}

static gboolean qel_bounded_is_readable(GPollableInputStream* stream) {
  return g_pollable_input_stream_is_readable(G_POLLABLE_INPUT_STREAM(BaseOf(stream)));
}

static GSource* qel_bounded_create_source(GPollableInputStream* stream,
                                          GCancellable* cancellable) {
  // The source waits on the base stream's readiness but reports this stream; the wrapper keeps its
  // own reference to base, so ours is dropped.
  GSource* base = g_pollable_input_stream_create_source(G_POLLABLE_INPUT_STREAM(BaseOf(stream)),
                                                        nullptr);
  GSource* source = g_pollable_source_new_full(stream, base, cancellable);
  g_source_unref(base);
  return source;
}

static gssize qel_bounded_read_nonblocking(GPollableInputStream* stream, void* buffer,
                                           gsize count, GError** error) {
  auto* self = QEL_BOUNDED_INPUT_STREAM(stream);
  return Checked(self, buffer,
                 g_pollable_input_stream_read_nonblocking(
                     G_POLLABLE_INPUT_STREAM(BaseOf(stream)), buffer, count, nullptr, error),
                 error);
}

static void qel_bounded_input_stream_finalize(GObject* object) {
  // The Scanner belongs to the stream and is freed with it.
  delete QEL_BOUNDED_INPUT_STREAM(object)->scanner;
  G_OBJECT_CLASS(qel_bounded_input_stream_parent_class)->finalize(object);
}

static void qel_bounded_input_stream_class_init(QelBoundedInputStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = qel_bounded_input_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = qel_bounded_read;
}

static void qel_bounded_input_stream_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = qel_bounded_can_poll;
  iface->is_readable = qel_bounded_is_readable;
  iface->create_source = qel_bounded_create_source;
  iface->read_nonblocking = qel_bounded_read_nonblocking;
}

static void qel_bounded_input_stream_init(QelBoundedInputStream* self) {
  // A new Scanner starts in the text phase with server true; NewBoundedStream sets the bound and
  // the role afterwards.
  self->scanner = new Scanner();
  self->failed = FALSE;
}

namespace TeacherLink {

GIOStream* NewBoundedStream(GIOStream* tls, gsize maxMessage, AuthRole role) {
  // close-base-stream FALSE: closing this input leaves tls's input open for whoever closes tls.
  auto* in = QEL_BOUNDED_INPUT_STREAM(g_object_new(
      QEL_TYPE_BOUNDED_INPUT_STREAM, "base-stream", g_io_stream_get_input_stream(tls),
      "close-base-stream", FALSE, nullptr));
  in->scanner->maxMessage = maxMessage;
  in->scanner->server = role == AuthRole::Server;
  GIOStream* stream = g_simple_io_stream_new(G_INPUT_STREAM(in), g_io_stream_get_output_stream(tls));
  // The simple stream holds its own reference to in.
  g_object_unref(in);
  // Ties a reference to tls to the returned stream, so tls lives as long as the stream does.
  g_object_set_data_full(G_OBJECT(stream), "qel-tls", g_object_ref(tls), g_object_unref);
  return stream;
}

}  // namespace TeacherLink
