#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>

#include "app/app.h"
#include "app/monkey.h"
#include "app/options.h"
#include "platform/core/utf8.h"

int main(int argc, char** argv) {
  app::ParseOutcome p = app::parseOptions(argc, argv);
  if (p.exitCode) {
    if (*p.exitCode == 0) {
      std::cout << p.message << std::flush;
    } else {
      // An error quotes what was typed; its own closing line break stays.
      std::string_view m = p.message;
      const bool newline = !m.empty() && m.back() == '\n';
      if (newline) m.remove_suffix(1);
      std::cerr << eng::escapeControls(m) << (newline ? "\n" : "") << std::flush;
    }
    return *p.exitCode;
  }
  // A monkey presses "Reset" too: it never plays in the player's own data,
  // and the folder it played in goes with the run.
  std::string tempDir;
  if (p.options.monkeySeed && p.options.dataDir.empty()) {
    std::string error;
    tempDir = app::monkeyDataDir(&error);
    if (tempDir.empty()) {
      std::cerr << "cargorun: " << error << "\n";
      return 2;
    }
    p.options.dataDir = tempDir;
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = argv[0];
  const int code = app::runApp(p.options, exe.parent_path());
  if (!tempDir.empty()) std::filesystem::remove_all(tempDir, ec);
  return code;
}
