// Console output on Windows: a console takes UTF-16 (WriteConsoleW) and
// shows UTF-8 bytes written to it as mojibake in some hosts, while a pipe or
// a file takes the UTF-8 bytes unchanged. When stdout or stderr is a console,
// std::cout or std::cerr writes through a ConsoleBuffer whose sink hands
// whole characters to WriteConsoleW.
#pragma once

#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace changetocon::cli {

// The length of the longest prefix of `text` that ends on a whole UTF-8
// sequence: a lead byte whose continuation bytes have not all come is left
// for the next write. Stray bytes count as whole (the sink replaces them).
std::size_t WholeUtf8Length(std::string_view text);

// A stream buffer that passes what is written to `sink` in whole UTF-8
// characters, at each line end and on flush. A sink that returns false
// fails the stream, as a failed write to a file does.
class ConsoleBuffer : public std::streambuf {
 public:
  using Sink = std::function<bool(std::string_view)>;
  explicit ConsoleBuffer(Sink sink) : sink_(std::move(sink)) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Pass();
  Sink sink_;
  std::string pending_;
};

#ifdef _WIN32
// While it lives, std::cout and std::cerr write to a console with
// WriteConsoleW where they go to one; elsewhere nothing changes.
class WideConsole {
 public:
  WideConsole();
  ~WideConsole();
  WideConsole(const WideConsole&) = delete;
  WideConsole& operator=(const WideConsole&) = delete;

 private:
  struct Stream;
  std::unique_ptr<Stream> out_;
  std::unique_ptr<Stream> err_;
};
#endif

}  // namespace changetocon::cli
