/*
 * Holds back what a stream writes until a line end or a flush, then hands the sink the longest
 * part that ends on a whole UTF-8 character and keeps the remainder for the next pass. The three
 * stream overrides share one pending string, and the sink's result decides whether the stream
 * fails. On Windows such buffers replace those of std::cout and std::cerr when these go to a
 * console, and the former buffers return on destruction.
 */
#include "ConsoleStream.h"

#include <algorithm>
#include <iostream>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace changetocon::cli {

std::size_t WholeUtf8Length(std::string_view text) {
  // A sequence is at most four bytes: look for its lead among the last three.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, size); ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    // With "a" E2 82, the lead E2 is found at back 2 but needs 3 bytes, so 1 is returned and two
    // bytes wait. Once AC follows, back is 3 and all 4 bytes pass. F8 and above lead no sequence,
    // so they hold nothing back.
    return length > back && byte < 0xF8 ? size - back : size;
  }
  return size;
}

ConsoleBuffer::int_type ConsoleBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_.push_back(traits_type::to_char_type(c));
  if (c == '\n' && !Pass()) return traits_type::eof();
  return c;
}

std::streamsize ConsoleBuffer::xsputn(const char* text, std::streamsize count) {
  const std::string_view piece(text, static_cast<std::size_t>(count));
  pending_.append(piece);
  if (piece.find('\n') != std::string_view::npos && !Pass()) return 0;
  return count;
}

int ConsoleBuffer::sync() { return Pass() ? 0 : -1; }

bool ConsoleBuffer::Pass() {
  const std::size_t whole = WholeUtf8Length(pending_);
  // Empty text must not reach the console sink: its conversion would give size 0, which counts as
  // a failure.
  if (whole == 0) return true;
  const bool written = sink_(std::string_view(pending_).substr(0, whole));
  // Erased even when the sink failed, so the same text is not sent again.
  pending_.erase(0, whole);
  return written;
}

#ifdef _WIN32

namespace {

// Whole characters to the console as UTF-16.
bool WriteToConsole(HANDLE console, std::string_view text) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  const wchar_t* rest = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD done = 0;
    // A call may take only part of the text; one that takes nothing ends the loop, which would
    // otherwise never finish.
    if (!WriteConsoleW(console, rest, left, &done, nullptr) || done == 0) return false;
    rest += done;
    left -= done;
  }
  return true;
}

}  // namespace

struct WideConsole::Stream {
  Stream(std::ostream& stream, HANDLE console)
      : stream(stream), buffer([console](std::string_view text) { return WriteToConsole(console, text); }),
        previous(stream.rdbuf(&buffer)) {}
  ~Stream() {
    // Flushed while the buffer is still installed, or text without a line end would be lost.
    stream.flush();
    stream.rdbuf(previous);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  std::ostream& stream;
  ConsoleBuffer buffer;
  std::streambuf* previous;
};

namespace {

// The handle when it is a console (a pipe or a file has no console mode).
HANDLE ConsoleOf(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

}  // namespace

WideConsole::WideConsole() {
  if (HANDLE console = ConsoleOf(STD_OUTPUT_HANDLE)) out_ = std::make_unique<Stream>(std::cout, console);
  if (HANDLE console = ConsoleOf(STD_ERROR_HANDLE)) err_ = std::make_unique<Stream>(std::cerr, console);
}

WideConsole::~WideConsole() = default;

#endif

}  // namespace changetocon::cli
