/*
 * Writes a PNG of one uniform value as a stream: the signature, an IHDR chunk for a one-bit
 * greyscale picture, one IDAT chunk holding all rows deflated, then IEND. PutBig appends
 * big-endian numbers and PutChunk frames each chunk. Since every row is the same, the compressed
 * data stays small.
 */
#include "png_writer.h"

#include <zlib.h>

#include <arpa/inet.h>

#include <cstdint>
#include <fstream>
#include <vector>

namespace QelTest {

namespace {

// A chunk is the big-endian length of the data alone, then the type, the data, and a CRC-32 over
// type and data but not the length.
void PutChunk(std::ofstream& out, const char* type, const std::vector<unsigned char>& data) {
  const uint32_t length = htonl(static_cast<uint32_t>(data.size()));
  out.write(reinterpret_cast<const char*>(&length), 4);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) {
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  }
  out.write(type, 4);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  const uint32_t crcBig = htonl(static_cast<uint32_t>(crc));
  out.write(reinterpret_cast<const char*>(&crcBig), 4);
}

void PutBig(std::vector<unsigned char>& data, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    data.push_back((value >> shift) & 0xff);
  }
}

}  // namespace

bool WritePlainPng(const std::string& path, int width, int height, bool white) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    return false;
  }
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::vector<unsigned char> header;
  PutBig(header, static_cast<uint32_t>(width));
  PutBig(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {1, 0, 0, 0, 0});  // 1 bit, greyscale, deflate, no filter, no interlace
  PutChunk(out, "IHDR", header);

  z_stream z{};
  if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  // A row is one filter byte plus one bit per pixel rounded up to whole bytes: width 10 gives 1 +
  // 17/8 = 3 bytes.
  std::vector<unsigned char> row(1 + (static_cast<size_t>(width) + 7) / 8, white ? 0xff : 0);
  row[0] = 0;  // filter: none
  std::vector<unsigned char> compressed;
  unsigned char buffer[65536];
  // One pass more than there are rows: the last pass feeds no input and asks Z_FINISH to write out
  // the rest of the stream.
  for (int y = 0; y <= height; ++y) {
    const bool last = y == height;
    z.next_in = last ? nullptr : row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    // Draining repeats while deflate fills the whole buffer, since a full buffer may mean more
    // output is waiting.
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.insert(compressed.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  PutChunk(out, "IDAT", compressed);
  PutChunk(out, "IEND", {});
  // False when any earlier write on the stream failed.
  return static_cast<bool>(out);
}

}  // namespace QelTest
