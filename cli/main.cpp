// quendel: the command-line tool over the native window manager.
#include <iostream>
#include <string>
#include <vector>

#include "quendel_cli.h"

#ifdef _WIN32
#include "quendel/utf.h"

// Windows hands a program its arguments in UTF-16 (wmain); the tool reads
// them as UTF-8, as everywhere else, so no character is lost to the ANSI
// code page on the way in.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    args.push_back(quendel::utf::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wargv[i])));
  }
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::ios::sync_with_stdio(false);
  return quendel::cli::RunQuendel(argc, argv.data(), std::cout, std::cerr);
}
#else
int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return quendel::cli::RunQuendel(argc, argv, std::cout, std::cerr);
}
#endif
