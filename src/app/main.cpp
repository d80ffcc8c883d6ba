#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/app.h"
#include "app/monkey.h"
#include "app/options.h"

int main(int argc, char** argv) {
  app::ParseOutcome p = app::parseOptions(argc, argv);
  if (p.exitCode) {
    (*p.exitCode == 0 ? std::cout : std::cerr) << p.message << std::flush;
    return *p.exitCode;
  }
  // A monkey presses "Reset" too: it never plays in the player's own data.
  if (p.options.monkeySeed && p.options.dataDir.empty()) p.options.dataDir = app::monkeyDataDir();
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = argv[0];
  return app::runApp(p.options, exe.parent_path());
}
