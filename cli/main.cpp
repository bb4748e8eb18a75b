// quendel: the command-line tool over the native window manager.
#include <iostream>

#include "quendel_cli.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  return quendel::cli::RunQuendel(argc, argv, std::cout, std::cerr);
}
