#pragma once
// The outside-world settings of a run: settings.json (or --settings FILE)
// and the house-ads service chosen by --ads.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/options.h"
#include "platform/core/scene.h"
#include "platform/device/settings.h"

namespace app {

// Reads the settings (problems are logged once, never the key's value) and
// installs the house-ads service as the scene's AdService. "--ads" empty means
// "normal". Call after installEngine: it replaces the service that has nothing.
eng::Settings installAds(eng::Scene& scene, const AppOptions& o,
                         const std::filesystem::path& dataDir,
                         const std::filesystem::path& assetsDir);

// Adds "ads" (the house-ads state) and "systemMessage" (the notice on screen,
// or null) to the --summary object.
void addAdsSummary(eng::Scene& scene, nlohmann::json& summary);

}  // namespace app
