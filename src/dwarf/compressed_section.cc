/*
 * Unpacks zlib and zstd sections into a buffer of exactly the size their header declares. The
 * header readers check the form and the size limit and answer a view into the caller's data, which
 * must stay alive until it is decompressed. Both decompressors then ask an Output for space again
 * and again, passing the number of bytes produced so far, until the stream ends or fails or no
 * space is given. Afterwards they probe for surplus data where needed and compare the result with
 * the declared size.
 */
#include "dwarf/compressed_section.h"

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "base/byte_reader.h"

namespace celqor {
namespace {

constexpr size_t kFirstChunk = size_t{64} << 10;

// Where decompressed bytes go: room(produced) answers the space for the bytes after the first
// `produced` ones, empty once the declared size is reached (or memory is short).
class Output {
 public:
  // A declared size of 0 is allowed: room() is then empty from the start and nothing is allocated.
  explicit Output(uint64_t declared) : declared_(declared) {}
  virtual ~Output() = default;
  virtual std::span<uint8_t> room(size_t produced) = 0;
  bool out_of_memory() const { return out_of_memory_; }
  uint64_t declared() const { return declared_; }

 protected:
  uint64_t declared_;
  bool out_of_memory_ = false;
};

// Output that grows with what the stream really produces, never past the declared size, so that a
// large declaration over a small stream costs no more memory than the stream yields.
class GrowingOutput : public Output {
 public:
  using Output::Output;

  std::span<uint8_t> room(size_t produced) override {
    // Grows only when the buffer is full. Growing may move the buffer, so a span from an earlier
    // call must not be used after this one.
    if (produced == buffer_.size() && !grow()) return {};
    return std::span<uint8_t>(buffer_).subspan(produced);
  }
  std::vector<uint8_t> finish(size_t produced) {
    buffer_.resize(produced);
    return std::move(buffer_);
  }

 private:
  // Doubles the buffer, starting at 64 KiB and stopping at the declared size: for 150000 declared
  // bytes the sizes are 65536, 131072 and 150000. False means either that the declared size is
  // reached or that memory ran out; only the second sets the flag.
  bool grow() {
    const size_t current = buffer_.size();
    if (current >= declared_) return false;
    const size_t wanted = std::max(kFirstChunk, current * 2);
    const size_t next = static_cast<size_t>(std::min<uint64_t>(declared_, wanted));
    try {
      buffer_.resize(next);
    } catch (const std::bad_alloc&) {
      out_of_memory_ = true;
      return false;
    } catch (const std::length_error&) {
      out_of_memory_ = true;
      return false;
    }
    return true;
  }

  std::vector<uint8_t> buffer_;
};

// With `more`, the first number is a lower bound, since decompression stops once one surplus byte
// is found.
std::string size_mismatch(uint64_t produced_at_least, uint64_t declared, bool more) {
  return "decompressed size " + std::string(more ? "exceeds" : "is") + " " +
         std::to_string(produced_at_least) + ", declared " + std::to_string(declared);
}

// Inflates `input` into `out`; answers the number of bytes produced or the error text.
Result<size_t> inflate_zlib(std::span<const uint8_t> input, Output& out) {
  const uint64_t declared = out.declared();
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return make_error("cannot start zlib decompression");
  // zlib counts in uInt; feed the input in pieces that fit.
  size_t consumed = 0;
  size_t produced = 0;
  int rc = Z_OK;
  while (true) {
    // A new piece is handed over only when zlib has used up the last one, because next_in is
    // overwritten here.
    if (stream.avail_in == 0 && consumed < input.size()) {
      const size_t piece = std::min<size_t>(input.size() - consumed, 1u << 30);
      stream.next_in = const_cast<Bytef*>(input.data() + consumed);
      stream.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    const std::span<uint8_t> window = out.room(produced);
    if (window.empty()) break;
    const size_t room = std::min<size_t>(window.size(), 1u << 30);
    stream.next_out = window.data();
    stream.avail_out = static_cast<uInt>(room);
    rc = inflate(&stream, Z_NO_FLUSH);
    produced += room - stream.avail_out;
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR alone only means that this call made no progress. With all input handed over and
    // used, none can follow, so the stream is cut short.
    if (rc == Z_BUF_ERROR && stream.avail_in == 0 && consumed == input.size()) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  std::string message = stream.msg ? stream.msg : "";
  // Output left over once the declared size is full means the stream is longer than declared.
  bool more = false;
  // The output can be full before zlib has read the end of the stream. One more call with a single
  // spare byte decides: a byte written means the stream is too long, while an end without one
  // means it fits exactly. For a declared size of 0 the loop never calls inflate(), so this call
  // does all the reading.
  if (rc != Z_STREAM_END && produced == declared && !out.out_of_memory() &&
      (rc == Z_OK || rc == Z_BUF_ERROR)) {
    uint8_t probe = 0;
    stream.next_out = &probe;
    stream.avail_out = 1;
    const int extra = inflate(&stream, Z_NO_FLUSH);
    more = stream.avail_out == 0;
    if (extra == Z_STREAM_END && !more) rc = Z_STREAM_END;
  }
  // The loop leaves by break, not return, so that the stream's state is released before an error
  // is answered.
  inflateEnd(&stream);
  // Tested first, because running out of memory also stops the loop before the stream's end and
  // would otherwise be reported as truncated data.
  if (out.out_of_memory()) return make_error("out of memory");
  if (more) return make_error(size_mismatch(declared + 1, declared, true));
  if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
    return make_error("corrupt zlib data" + (message.empty() ? "" : ": " + message));
  }
  if (rc != Z_STREAM_END) return make_error("truncated zlib data");
  if (produced != declared) return make_error(size_mismatch(produced, declared, false));
  return produced;
}

Result<size_t> decompress_zstd(std::span<const uint8_t> input, Output& out) {
  const uint64_t declared = out.declared();
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  if (!ctx) return make_error("out of memory");
  ZSTD_inBuffer in{input.data(), input.size(), 0};
  size_t produced = 0;
  // Starting at 0 makes an empty input with a declared size of 0 a complete, empty result.
  size_t rc = 0;
  bool failed = false;
  std::string message;
  while (true) {
    const std::span<uint8_t> window = out.room(produced);
    if (window.empty()) break;
    ZSTD_outBuffer dst{window.data(), window.size(), 0};
    // A result of 0 means a frame is complete and flushed. When the input is used up but `dst`
    // came back full, zstd may still hold output, so the loop goes round again; space left over in
    // `dst` means there is none.
    rc = ZSTD_decompressStream(ctx, &dst, &in);
    produced += dst.pos;
    if (ZSTD_isError(rc)) {
      failed = true;
      message = ZSTD_getErrorName(rc);
      break;
    }
    // rc == 0: a frame ended. Further frames may follow (concatenated frames are one stream).
    if (in.pos == in.size && (rc == 0 || dst.pos < dst.size)) break;
  }
  bool more = false;
  // The output is full, but input remains or the frame is still open. The spare byte shows whether
  // more output follows.
  if (!failed && !out.out_of_memory() && produced == declared && (in.pos < in.size || rc != 0)) {
    uint8_t probe = 0;
    ZSTD_outBuffer dst{&probe, 1, 0};
    const size_t extra = ZSTD_decompressStream(ctx, &dst, &in);
    more = dst.pos > 0;
    // Takes over the probe's result, so that a frame which closes only here is not reported as
    // truncated.
    if (!ZSTD_isError(extra)) rc = extra;
    if (!more && in.pos < in.size) more = true;  // bytes left that are not consumed
  }
  ZSTD_freeDCtx(ctx);
  if (out.out_of_memory()) return make_error("out of memory");
  if (failed) return make_error("corrupt zstd data: " + message);
  if (more) return make_error(size_mismatch(declared + 1, declared, true));
  if (rc != 0) return make_error("truncated zstd data");
  if (produced != declared) return make_error(size_mismatch(produced, declared, false));
  return produced;
}

Status check_declared_size(uint64_t declared_size) {
  // The limit itself is accepted: 1073741824 passes and 1073741825 is refused.
  if (declared_size > kMaxDecompressedSection) {
    return make_error("declared decompressed size " + std::to_string(declared_size) +
                      " exceeds the limit of " + std::to_string(kMaxDecompressedSection) +
                      " bytes");
  }
  return {};
}

// Every kind other than kZlib goes to zstd, so an unsupported type has to be refused before this
// point, as read_elf_chdr does.
Result<size_t> run(Compression kind, std::span<const uint8_t> input, Output& out) {
  return kind == Compression::kZlib ? inflate_zlib(input, out) : decompress_zstd(input, out);
}

}  // namespace

Result<std::vector<uint8_t>> decompress_section(Compression kind, std::span<const uint8_t> input,
                                                uint64_t declared_size) {
  // Checked here as well as in the header readers, because this function can be called directly
  // with any size.
  if (auto fits = check_declared_size(declared_size); !fits) return std::move(fits).take_error();
  GrowingOutput out(declared_size);
  auto produced = run(kind, input, out);
  if (!produced) return std::move(produced).take_error();
  return out.finish(*produced);
}

Result<std::vector<uint8_t>> decompress(const CompressedStream& compressed) {
  return decompress_section(compressed.kind, compressed.stream, compressed.declared_size);
}

Result<CompressedStream> read_elf_chdr(std::span<const uint8_t> data, bool is_64,
                                       bool little_endian) {
  ByteReader reader(data, 0, little_endian ? Endian::kLittle : Endian::kBig);
  const uint32_t type = reader.u32();
  uint64_t size = 0;
  // The 64-bit header takes 4 + 4 + 8 + 8 = 24 bytes and the 32-bit one 4 + 4 + 4 = 12; the stream
  // starts right after it.
  if (is_64) {
    reader.skip(4);  // ch_reserved
    size = reader.u64();
    reader.skip(8);  // ch_addralign
  } else {
    size = reader.u32();
    reader.skip(4);  // ch_addralign
  }
  // One check covers all the reads above, so neither the type nor the size may be relied on before
  // it.
  if (!reader.ok()) return make_error("compression header is truncated");
  // The cast to Compression below depends on this test.
  if (type != static_cast<uint32_t>(Compression::kZlib) &&
      type != static_cast<uint32_t>(Compression::kZstd)) {
    return make_error("unsupported compression type " + std::to_string(type));
  }
  if (auto fits = check_declared_size(size); !fits) return std::move(fits).take_error();
  return CompressedStream{static_cast<Compression>(type), data.subspan(reader.offset()), size};
}

Result<CompressedStream> read_zdebug_header(std::span<const uint8_t> data) {
  ByteReader reader(data, 0, Endian::kBig);
  const auto magic = reader.bytes(4);
  const uint64_t size = reader.u64();
  // Must come before the signature test, which indexes four bytes that a short section may not
  // have.
  if (!reader.ok()) return make_error("compressed section header is truncated");
  if (magic[0] != 'Z' || magic[1] != 'L' || magic[2] != 'I' || magic[3] != 'B') {
    return make_error("compressed section lacks the ZLIB signature");
  }
  if (auto fits = check_declared_size(size); !fits) return std::move(fits).take_error();
  return CompressedStream{Compression::kZlib, data.subspan(reader.offset()), size};
}

Result<std::vector<uint8_t>> decompress_elf_chdr(std::span<const uint8_t> data, bool is_64,
                                                 bool little_endian) {
  auto compressed = read_elf_chdr(data, is_64, little_endian);
  if (!compressed) return std::move(compressed).take_error();
  return decompress(*compressed);
}

Result<std::vector<uint8_t>> decompress_zdebug(std::span<const uint8_t> data) {
  auto compressed = read_zdebug_header(data);
  if (!compressed) return std::move(compressed).take_error();
  return decompress(*compressed);
}

}  // namespace celqor
