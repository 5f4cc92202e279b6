#include "document_export/zip_writer.hpp"

#include <zlib.h>

#include <limits>

namespace talvo {
namespace {

constexpr std::uint16_t kVersion = 20;  // 2.0: deflate
constexpr std::uint16_t kDeflate = 8;
// 1980-01-01 00:00, the earliest time ZIP can hold: the same text gives the same bytes.
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (1 << 5) | 1;
// Where the compressed size stands in a local header.
constexpr std::size_t kCompressedSizeAt = 18;

void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Appends `content` deflated to `out`, a chunk at a time: no buffer of the input's size is
// zero-filled and copied again, which cost more than the compression itself.
Result<std::size_t, std::string> append_deflated(std::string& out, std::string_view content) {
  z_stream stream{};
  // The fastest level: its file is a fifth larger, and four times quicker to make.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail(std::string("deflateInit2 a échoué"));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  const std::size_t before = out.size();
  int status = Z_OK;
  unsigned char chunk[64 * 1024];
  while (status == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = deflate(&stream, Z_FINISH);
    out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - stream.avail_out);
  }
  const std::string message = stream.msg ? stream.msg : "";
  deflateEnd(&stream);
  if (status != Z_STREAM_END) {
    out.resize(before);
    return fail("deflate a échoué : " + (message.empty() ? std::to_string(status) : message));
  }
  return out.size() - before;
}

}  // namespace

// The fields the local header and the directory entry share, from "version needed" to
// the extra field's length.
void ZipWriter::put_shared_fields(std::string& out, const Entry& e) {
  put16(out, kVersion);
  put16(out, 0);  // flags
  put16(out, kDeflate);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, e.crc);
  put32(out, e.compressed_size);
  put32(out, e.size);
  put16(out, static_cast<std::uint16_t>(e.name.size()));
  put16(out, 0);  // extra field
}

Status<std::string> ZipWriter::add(std::string_view name, std::string_view content) {
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // Without ZIP64 every size and offset must fit in 32 bits (zlib's counters too).
  if (content.size() >= std::numeric_limits<uInt>::max() / 2 || out_.size() >= kMax / 2)
    return fail(std::string("le document est trop grand pour le conteneur ZIP"));
  Entry entry{std::string(name),
              static_cast<std::uint32_t>(
                  crc32(0L, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()))),
              0, static_cast<std::uint32_t>(content.size()), static_cast<std::uint32_t>(out_.size())};
  out_.reserve(out_.size() + 64 + entry.name.size() + content.size() / 3);
  put32(out_, 0x04034b50);
  put_shared_fields(out_, entry);
  out_ += entry.name;
  auto compressed = append_deflated(out_, content);
  if (!compressed) {
    out_.resize(entry.offset);
    return fail(std::move(compressed.error()));
  }
  // The compressed size is known only now: written into the local header in its place.
  entry.compressed_size = static_cast<std::uint32_t>(*compressed);
  std::string size;
  put32(size, entry.compressed_size);
  out_.replace(entry.offset + kCompressedSizeAt, 4, size);
  entries_.push_back(std::move(entry));
  return Unit{};
}

std::string ZipWriter::finish() && {
  const auto directory_offset = static_cast<std::uint32_t>(out_.size());
  for (const Entry& e : entries_) {
    put32(out_, 0x02014b50);
    put16(out_, kVersion);  // made by
    put_shared_fields(out_, e);
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    put32(out_, 0);  // external attributes
    put32(out_, e.offset);
    out_ += e.name;
  }
  const auto directory_size = static_cast<std::uint32_t>(out_.size() - directory_offset);
  put32(out_, 0x06054b50);
  put16(out_, 0);
  put16(out_, 0);
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put32(out_, directory_size);
  put32(out_, directory_offset);
  put16(out_, 0);  // comment
  return std::move(out_);
}

}  // namespace talvo
