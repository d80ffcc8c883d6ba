/*
 * Tests the shader registry and the materials that draw on it: look-up by exact name, loading a
 * JSON list, changing the assets folder, and named floats. The registry outlives each test, so a
 * test that overwrites a listed entry puts its usual files back before it ends. The thread through
 * the shader tests is object identity: a name keeps the same shader object while the file names
 * inside it change, which lets a material hold on to its shader.
 */
#include "platform/render/material.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/log.h"
#include "support/files.h"
#include "support/source_assets.h"

using namespace eng;

namespace {

TEST(ShaderRegistry, BuiltinsAndAssetListResolveToOneObjectPerName) {
  for (const char* name : {"Diffuse", "Unlit", "Skybox / Gradient"}) {
    SCOPED_TRACE(name);
    ShaderRef a = findShader(name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, name);
    EXPECT_FALSE(a->vertFile.empty());
    EXPECT_FALSE(a->fragFile.empty());
    // Materials compare shaders by object, so a second look-up must not copy.
    EXPECT_EQ(findShader(name), a);
  }
  EXPECT_EQ(findShader("diffuse"), nullptr) << "names are exact";
  EXPECT_EQ(findShader(""), nullptr);
}

TEST(ShaderRegistry, EveryListedSourceExistsInTheAssets) {
  const std::filesystem::path shaders =
      std::filesystem::path(support::useSourceAssets()) / "shaders";
  std::ifstream in(shaders / "shaders.json");
  ASSERT_TRUE(in) << shaders;
  for (const char* name : {"Diffuse", "Unlit", "Skybox / Gradient"}) {
    ShaderRef s = findShader(name);
    for (const std::string& f : {s->vertFile, s->fragFile}) {
      EXPECT_TRUE(std::filesystem::exists(shaders / f)) << name << ": " << f;
    }
  }
}

TEST(ShaderRegistry, ANewAssetsFolderIsReadOnTheNextLookUp) {
  const support::TempDir dir("shader-assets");
  std::filesystem::create_directories(dir / "shaders");
  support::writeText(dir / "shaders" / "shaders.json",
                     R"({"Tidecraft / Waves": {"vert": "m.vert", "frag": "m.frag"}})");
  // The object has to exist before the folder changes, otherwise the check below could not tell an
  // update in place from a fresh entry.
  support::useSourceAssets();
  ShaderRef waves = findShader("Tidecraft / Waves");
  ASSERT_NE(waves, nullptr);
  EXPECT_EQ(waves->vertFile, "tidecraft_waves.vert");
  eng::setAssetsDir(dir.path());
  // Materials keep the object they hold and see the new files.
  EXPECT_EQ(findShader("Tidecraft / Waves"), waves);
  // Read through the pointer taken before the switch, and only after a look-up, since that is when
  // the new folder's list is due to be read.
  EXPECT_EQ(waves->vertFile, "m.vert");
  support::useSourceAssets();
  EXPECT_EQ(findShader("Tidecraft / Waves"), waves);
  EXPECT_EQ(waves->vertFile, "tidecraft_waves.vert");
}

TEST(ShaderRegistry, LoadingAListAddsNamesAndKeepsExistingObjects) {
  ShaderRef before = findShader("Diffuse");
  const support::TempDir dir("shaders");
  auto good = support::writeText(dir / "good.json",
                                 R"({"Test / Extra": {"vert": "x.vert", "frag": "x.frag"},
                                           "Diffuse": {"vert": "d2.vert", "frag": "d2.frag"}})");
  ASSERT_TRUE(loadShaderList(good.string()));
  ASSERT_NE(findShader("Test / Extra"), nullptr);
  EXPECT_EQ(findShader("Test / Extra")->fragFile, "x.frag");
  EXPECT_EQ(findShader("Diffuse"), before) << "a material holding Diffuse must see the update";
  EXPECT_EQ(before->vertFile, "d2.vert");
  // Later tests share this entry: the bad-list test expects Diffuse to name diffuse.vert again.
  registerShader("Diffuse", "diffuse.vert", "diffuse.frag");
}

TEST(ShaderRegistry, BadListsAreReportedAndChangeNothing) {
  struct Case {
    const char* what;
    const char* text;  // nullptr: no file at all
  } cases[] = {
      {"missing file", nullptr},
      {"not json", "{ nope"},
      {"array instead of object", "[1, 2]"},
      {"entry without frag", R"({"Test / Half": {"vert": "a.vert"}})"},
      {"good entry before a bad one", R"({"Test / Early": {"vert": "a", "frag": "b"},
                                          "Test / Bad": {"vert": 3, "frag": "b"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const support::TempDir dir("shaders");
    // With null text nothing is written, so the path names a file that is absent from the new
    // folder.
    std::filesystem::path p =
        c.text ? support::writeText(dir / "bad.json", c.text) : dir / "none.json";
    // Made anew for each case and before the load, so one case's report cannot satisfy the next.
    devlog::Capture log;
    EXPECT_FALSE(loadShaderList(p.string()));
    EXPECT_TRUE(log.contains("shaders:"));
    EXPECT_EQ(findShader("Test / Half"), nullptr);
    EXPECT_EQ(findShader("Test / Early"), nullptr) << "a bad list is taken whole or not at all";
    EXPECT_EQ(findShader("Diffuse")->vertFile, "diffuse.vert");
  }
}

TEST(Material, NamedFloatsAndUnknownShaderFallback) {
  MaterialRef m = makeMaterial("Unlit", {0.2f, 0.4f, 0.6f, 0.5f});
  EXPECT_EQ(m->shader, findShader("Unlit"));
  EXPECT_EQ(m->color, Color(0.2f, 0.4f, 0.6f, 0.5f));
  EXPECT_FALSE(m->hasFloat("_Amp"));
  // The 7 is the caller's fallback for a name that was never set; the same call after setFloat
  // returns the stored 0.25 instead.
  EXPECT_EQ(m->getFloat("_Amp", 7), 7);
  m->setFloat("_Amp", 0.25f);
  EXPECT_TRUE(m->hasFloat("_Amp"));
  EXPECT_EQ(m->getFloat("_Amp", 7), 0.25f);

  devlog::Capture log;
  // An unknown name still yields a usable material: it gets the Diffuse shader, and the log quotes
  // the name as it was asked for.
  MaterialRef typo = makeMaterial("Difuse");
  EXPECT_TRUE(log.contains("Difuse"));
  EXPECT_EQ(typo->shader, findShader("Diffuse"));
}

}  // namespace
