// Whole-file reading and the file and memory sinks.
#include "core/byte_io.h"

#include <windows.h>

#include <algorithm>
#include <limits>

#include "core/handles.h"
#include "core/replace_file.h"

namespace kova {

namespace {

// Moves bytes between files, memory and callers in bounded pieces. InputStream serves reads from
// memory, or from a file through one buffered window of at most this size, and lowers its own size
// when the file yields less than expected. FileSpool gathers output in memory and spills it to a
// temporary, which takes the target's place on commit. ByteSink sends its writes to a memory
// object or to a spool, and remembers a failure until finish reports it.
constexpr std::size_t kStreamPiece = std::size_t(1) << 20;

// An existing file opened for reading, and its size; empty when it cannot
// be opened or is larger than 2 GB.
FileHandle openToRead(const char* path, std::size_t& size) {
  if (path == nullptr) return {};
  FileHandle f(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER bytes;
  if (!f || !GetFileSizeEx(f.get(), &bytes) ||
      bytes.QuadPart > std::numeric_limits<std::int32_t>::max())
    return {};
  size = static_cast<std::size_t>(bytes.QuadPart);
  return f;
}

// Reads up to `n` bytes at the file's pointer; fewer at its end or on an
// error, which sets *failed.
std::size_t readFile(HANDLE f, std::uint8_t* out, std::size_t n, bool* failed = nullptr) {
  std::size_t done = 0;
  while (done < n) {
    DWORD got = 0;
    // ReadFile counts in a DWORD, so each call is capped at 16 MiB; a 40 MiB read takes calls of
    // 16, 16 and 8.
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 24));
    if (!ReadFile(f, out + done, want, &got, nullptr)) {
      if (failed != nullptr) *failed = true;
      break;
    }
    // A successful read of no bytes is the end of the file, not an error, so *failed stays as it
    // was.
    if (got == 0) break;
    done += got;
  }
  return done;
}

bool seekFile(HANDLE f, std::size_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(f, to, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const char* path) {
  // The limit equals the largest size openToRead accepts, so it never cuts a file short.
  return ReadFilePrefix(path, std::size_t(std::numeric_limits<std::int32_t>::max()));
}

std::optional<std::vector<std::uint8_t>> ReadFilePrefix(const char* path, std::size_t limit) {
  std::size_t size = 0;
  FileHandle f = openToRead(path, size);
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> data(std::min(size, limit));
  bool failed = false;
  // Shrinks to what really arrived, which matters if the file got shorter after its size was
  // taken; a read error discards even the part that was read.
  data.resize(readFile(f.get(), data.data(), data.size(), &failed));
  if (failed) return std::nullopt;
  return data;
}

std::optional<InputStream> InputStream::file(const char* path) {
  std::size_t size = 0;
  FileHandle f = openToRead(path, size);
  if (!f) return std::nullopt;
  return InputStream(std::move(f), size);
}

InputStream::InputStream(FileHandle file, std::size_t size) : file_(std::move(file)), size_(size) {}

void InputStream::fillAt(std::size_t offset) {
  // Allocated on the first buffered read and never larger than the file: a 300-byte file gets a
  // 300-byte buffer.
  if (buffer_.empty()) buffer_.resize(std::min(kStreamPiece, std::max<std::size_t>(size_, 1)));
  bufferAt_ = offset;
  bufferBytes_ = seekFile(file_.get(), offset) ? readFile(file_.get(), buffer_.data(),
                                                          std::min(buffer_.size(), size_ - offset))
                                               : 0;
  // A file that ends early (it shrank, or a read failed) ends here.
  if (bufferBytes_ < std::min(buffer_.size(), size_ - offset)) size_ = offset + bufferBytes_;
}

std::size_t InputStream::readAt(std::size_t offset, void* out, std::size_t n) {
  // This test must precede the unsigned subtraction below, which would wrap for an offset past the
  // end.
  if (offset >= size_ || n == 0) return 0;
  n = std::min(n, size_ - offset);
  auto* to = static_cast<std::uint8_t*>(out);
  if (!file_) {
    std::memcpy(to, memory_.data() + offset, n);
    return n;
  }
  std::size_t done = 0;
  while (done < n) {
    std::size_t at = offset + done;
    if (at >= bufferAt_ && at < bufferAt_ + bufferBytes_) {
      // Serves the part that lies in the window. With 1048576 bytes buffered from 0, a read of 100
      // at 1048526 takes 50 here, then refills at 1048576 for the other 50.
      std::size_t k = std::min(n - done, bufferAt_ + bufferBytes_ - at);
      std::memcpy(to + done, buffer_.data() + (at - bufferAt_), k);
      done += k;
    } else if (n - done >= kStreamPiece) {
      // A large piece goes straight to its place.
      std::size_t want = n - done;
      std::size_t k = seekFile(file_.get(), at) ? readFile(file_.get(), to + done, want) : 0;
      done += k;
      if (k < want) {
        // A short direct read lowers the size, as fillAt does, so later reads stop at the same
        // place.
        size_ = at + k;
        break;
      }
    } else {
      fillAt(at);
      if (bufferBytes_ == 0) break;
    }
    // size_ may have dropped during this pass, so the end is tested afresh before going round.
    if (offset + done >= size_) break;
  }
  return done;
}

std::size_t InputStream::read(void* out, std::size_t n) {
  std::size_t k = readAt(pos_, out, n);
  pos_ += k;
  return k;
}

FileSpool::~FileSpool() {
  // Closed before the replacement removes its temporary.
  temp_.close();
}

bool FileSpool::open() {
  // Opening is put off until the first spill or commit, and repeated calls keep the same
  // temporary.
  if (temp_) return true;
  replacement_ = std::make_unique<FileReplacement>(target_);
  temp_ = replacement_->openTemporary();
  notCreated_ = !temp_;
  return !notCreated_;
}

bool FileSpool::spill() {
  if (!open() || !WriteWhole(temp_.get(), memory_.data(), memory_.size())) return false;
  spilled_ += memory_.size();
  memory_.clear();
  return true;
}

bool FileSpool::append(const void* data, std::size_t n) {
  auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    // The inner min keeps the room left from wrapping below zero; a full buffer gives k = 0 and
    // goes on to the spill.
    std::size_t k = std::min(n, kPieceBytes - std::min(kPieceBytes, memory_.size()));
    memory_.insert(memory_.end(), p, p + k);
    p += k;
    n -= k;
    if (memory_.size() >= kPieceBytes && !spill()) return false;
  }
  return true;
}

Status FileSpool::commit() {
  // Output that never filled a piece gets its temporary here. Opening apart from spilling lets a
  // creation failure keep its own code.
  if (!open()) return KOVA_E_CREATE_OUTPUT;
  // Writes the remaining tail, then closes the temporary before the replacement is committed; a
  // failed close counts as a failed write.
  if (!spill() || !temp_.close()) return KOVA_E_WRITE;
  return replacement_->commit() ? kOk : KOVA_E_CREATE_OUTPUT;
}

bool ByteSink::write(const void* data, std::size_t n) {
  // The first failure sticks: later writes are dropped, so no output with a gap can be finished as
  // good.
  if (!ok_) return false;
  if (mem_) {
    // The memory object takes a 32-bit length, so a larger piece is refused before the cast could
    // cut it.
    if (n > std::size_t(std::numeric_limits<std::int32_t>::max())) return ok_ = false;
    mem_->Write(static_cast<const unsigned char*>(data), static_cast<std::int32_t>(n));
    ok_ = mem_->Status() == 1;
  } else {
    ok_ = file_.append(data, n);
  }
  return ok_;
}

Status ByteSink::finish() {
  if (mem_) return ok_ ? kOk : KOVA_E_WRITE;
  if (!ok_) return file_.notCreated() ? KOVA_E_CREATE_OUTPUT : KOVA_E_WRITE;
  // The bytes go to a temporary beside the target, which takes its place
  // only when complete: a failed write leaves the old file whole.
  return file_.commit();
}

}  // namespace kova
