// The waved shader and WaveFunction agree: the vertex stage's displaced
// positions are read back by transform feedback from a GLES 3 context
// (EGL, surfaceless: no window or X server) and compared with the C++ height
// at the same world points. Skips when no context can be made.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/render/gl_renderer.h"
#include "support/files.h"
#include "support/gl.h"
#include "support/source_assets.h"
#include "water/TidecraftHelperFunctions.h"
#include "water_fixture.h"

namespace {

// Links the vertex file with the water fragment stage, capturing v_worldPos.
GLuint program(const std::string& vertFile, std::string* log) {
  // Makes the stage sources and the scene draw on the same asset tree, and keeps the directory in
  // one place for both reads below.
  const auto dir = std::filesystem::path(support::useSourceAssets()) / "shaders";
  // Captured varyings take effect only at link time, so v_worldPos has to be named here and can't
  // be added to a finished program.
  return eng::linkProgram({.vertex = support::readText(dir / vertFile),
                           .fragment = support::readText(dir / "tidecraft_water.frag"),
                           .vertexName = vertFile,
                           .fragmentName = "tidecraft_water.frag",
                           .feedbackVaryings = {"v_worldPos"}},
                          log);
}

// Column-major model matrix of a translation, rotation and per-axis scale.
std::vector<float> modelMatrix(eng::Vec3 t, eng::Quat q, eng::Vec3 s) {
  // Each local axis is scaled first and then rotated, which yields the columns of rotation times
  // scale. With no rotation and a scale of 1.5, 1, 0.75 they are (1.5, 0, 0), (0, 1, 0) and (0, 0,
  // 0.75).
  eng::Vec3 x = q * eng::Vec3{s.x, 0, 0}, y = q * eng::Vec3{0, s.y, 0},
            z = q * eng::Vec3{0, 0, s.z};
  // Every four values form one column, with the translation last, so the upload below passes
  // GL_FALSE for transpose.
  return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, t.x, t.y, t.z, 1};
}

// Runs the vertex stage over `local` points; returns the captured world positions.
std::vector<eng::Vec3> displace(GLuint prog, const std::vector<eng::Vec3>& local,
                                const eng::GameObject& body, const water::WaveParams& w,
                                eng::Vec3 camera, float time) {
  // The glUniform calls write to the current program, so this must come before them.
  glUseProgram(prog);
  std::vector<float> model = modelMatrix(body.position(), body.rotation(), body.lossyScale());
  // The clip-space position is neither captured nor rasterized, so the view-projection can stay
  // identity.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glUniformMatrix4fv(glGetUniformLocation(prog, "u_model"), 1, GL_FALSE, model.data());
  glUniformMatrix4fv(glGetUniformLocation(prog, "u_viewProj"), 1, GL_FALSE, identity);
  glUniform3f(glGetUniformLocation(prog, "u_cameraPos"), camera.x, camera.y, camera.z);
  glUniform1f(glGetUniformLocation(prog, "u_time"), time);
  // Must keep the order of water::kParamNames, since values[i] goes to the uniform named by entry
  // i. A swapped pair would still run but feed the shader the wrong parameters.
  const float values[8] = {w.amp,  w.freq,          w.steepness, w.dirx,
                           w.dirz, w.directionType, w.velocity,  w.fadeout};
  // A uniform the program doesn't use has location -1, which GL ignores without an error, so the
  // same loop can serve both vertex shaders.
  for (int i = 0; i < 8; ++i)
    glUniform1f(glGetUniformLocation(prog, std::string(water::kParamNames[i]).c_str()), values[i]);

  GLuint vao, in, out, tf;
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glGenBuffers(1, &in);
  glBindBuffer(GL_ARRAY_BUFFER, in);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(local.size() * sizeof(eng::Vec3)),
               local.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(eng::Vec3), nullptr);
  // Attributes 1 to 3 have no array enabled, so every vertex reads these constant values instead.
  glVertexAttrib3f(1, 0, 1, 0);
  glVertexAttrib2f(2, 0, 0);
  glVertexAttrib4f(3, 1, 1, 1, 1);
  glGenBuffers(1, &out);
  glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, out);
  // Drawing points captures one vec3 per input vertex, so the output needs exactly as many bytes
  // as the input.
  glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER,
               static_cast<GLsizeiptr>(local.size() * sizeof(eng::Vec3)), nullptr, GL_STATIC_READ);
  glGenTransformFeedbacks(1, &tf);
  glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, tf);
  // The indexed binding belongs to the bound transform feedback object, so that object is bound
  // first. This call also sets the generic binding that the mapping below reads through.
  glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, out);
  glEnable(GL_RASTERIZER_DISCARD);
  // The capture mode must match the draw mode. Points are recorded in draw order, so result[i]
  // belongs to local[i].
  glBeginTransformFeedback(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(local.size()));
  glEndTransformFeedback();
  glDisable(GL_RASTERIZER_DISCARD);

  // EXPECT rather than ASSERT, because a fatal assertion can't return from a non-void function;
  // the cleanup below still runs.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<eng::Vec3> result(local.size());
  void* p =
      glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0,
                       static_cast<GLsizeiptr>(local.size() * sizeof(eng::Vec3)), GL_MAP_READ_BIT);
  if (p) std::memcpy(result.data(), p, result.size() * sizeof(eng::Vec3));
  glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
  glDeleteTransformFeedbacks(1, &tf);
  glDeleteBuffers(1, &out);
  glDeleteBuffers(1, &in);
  glDeleteVertexArrays(1, &vao);
  // A failed mapping yields an empty vector rather than zeros, which the callers' size and empty
  // checks turn into a failure.
  if (!p) result.clear();
  return result;
}

std::vector<eng::Vec3> gridPoints() {
  // The x step of 0.75 is exact in binary and gives 25 values from -9 to 9. The z step of 0.8 is
  // not, so whether a row lands at z = 6 depends on rounding; take the count from size().
  std::vector<eng::Vec3> pts;
  for (float x = -9; x <= 9; x += 0.75f)
    for (float z = -6; z <= 6; z += 0.8f) pts.push_back({x, 0, z});
  return pts;
}

}  // namespace

TEST(WaveShader, DisplacesVerticesByTheSameHeightAsWaveFunction) {
  support::SurfacelessGl gl;
  if (!gl.ok()) GTEST_SKIP() << "no GLES 3 context: " << gl.why();
  std::string log;
  GLuint prog = program("tidecraft_waves.vert", &log);
  ASSERT_NE(prog, 0u) << log;

  struct Case {
    const char* name;
    water::WaveParams w;
    eng::Vec3 camera;
    float time;
  };
  //            amp   freq steep dirx  dirz  type  vel   fade
  const Case cases[] = {
      {"straight", {0.5f, 0.8f, 1.0f, 1.0f, 0.3f, 0.0f, 3.0f, 200.0f}, {0, 3, -10}, 2.5f},
      {"circular", {0.4f, 1.3f, 2.0f, 2.0f, -1.0f, 1.0f, 5.0f, 200.0f}, {1, 2, -8}, 7.25f},
      {"blend", {1.2f, 0.5f, 0.5f, -0.7f, 0.9f, 0.35f, -4.0f, 200.0f}, {0, 4, 0}, 13.0f},
      {"steep", {0.3f, 2.0f, 6.0f, 1.0f, 0.0f, 0.0f, 10.0f, 200.0f}, {0, 3, -10}, 0.5f},
      {"fading", {0.8f, 0.7f, 1.0f, 0.6f, 0.2f, 0.2f, 3.0f, 12.0f}, {-2, 2.5f, -3}, 4.0f},
      {"no fade distance", {0.8f, 0.7f, 1.0f, 0.6f, 0.2f, 0.2f, 3.0f, 0.0f}, {0, 3, -10}, 4.0f},
      {"flat amplitude", {0.0f, 0.7f, 1.0f, 0.6f, 0.2f, 0.2f, 3.0f, 50.0f}, {0, 3, -10}, 4.0f},
      {"negative amplitude", {-1.0f, 0.7f, 1.0f, 0.6f, 0.2f, 0.2f, 3.0f, 10.0f}, {0, 20, 0}, 4.0f},
      {"negative, no fade distance",
       {-0.5f, 0.7f, 1.0f, 0.6f, 0.2f, 0.2f, 3.0f, 0.0f},
       {0, 3, -10},
       4.0f},
  };
  const std::vector<eng::Vec3> local = gridPoints();
  for (const Case& c : cases) {
    WaterScene s(c.w);
    // A turned and stretched body: only its origin counts for the waves.
    s.water->setPosition({1.5f, -0.75f, 2.0f});
    s.water->setRotation(eng::Quat::euler(0, 30, 0));
    s.water->setLocalScale({1.5f, 1, 0.75f});
    s.camera->setPosition(c.camera);
    s.setTime(c.time);
    // Read back from the scene so that the shader gets the very time the C++ side works with.
    float time = s.scene.time().timef();
    std::vector<eng::Vec3> drawn = displace(prog, local, *s.water, c.w, c.camera, time);
    ASSERT_EQ(drawn.size(), local.size()) << c.name;
    float worst = 0;
    for (size_t i = 0; i < local.size(); ++i) {
      // Waves move vertices only vertically, so x and z must match the plain transform of the
      // local point.
      eng::Vec3 expectXz = s.water->transformPoint(local[i]);
      ASSERT_NEAR(drawn[i].x, expectXz.x, 1e-4f) << c.name;
      ASSERT_NEAR(drawn[i].z, expectXz.z, 1e-4f) << c.name;
      // The height is sampled at the drawn world x and z, and the body's own y of -0.75 is added
      // to get a world height.
      float want =
          TidecraftHelperFunctions::WaveFunction(drawn[i].x, drawn[i].z, s.water, true) - 0.75f;
      worst = std::max(worst, std::fabs(drawn[i].y - want));
      ASSERT_NEAR(drawn[i].y, want, 2e-4f * (1 + c.w.amp))
          << c.name << " at (" << drawn[i].x << ", " << drawn[i].z << ")";
    }
    // Cases with zero or negative amplitude or no fade distance are left out of the range check.
    // For the others the bound scales with amplitude: 1.2 calls for more than 0.06 between lowest
    // and highest point.
    if (c.w.amp > 0 && c.w.fadeout > 0) {
      // The grid does wave: a flat result would agree with nothing here.
      float lo = 1e9f, hi = -1e9f;
      for (auto& p : drawn) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
      EXPECT_GT(hi - lo, 0.05f * c.w.amp) << c.name;
    }
  }
  glDeleteProgram(prog);
}

TEST(WaveShader, FlatShaderLeavesTheSurfaceWhereItIs) {
  support::SurfacelessGl gl;
  if (!gl.ok()) GTEST_SKIP() << "no GLES 3 context: " << gl.why();
  std::string log;
  GLuint prog = program("tidecraft_flat.vert", &log);
  ASSERT_NE(prog, 0u) << log;
  // The amplitude is well above zero, so a shader that did apply waves would show up in the
  // heights.
  water::WaveParams w{0.8f, 0.7f, 1.0f, 0.6f, 0.2f, 0.2f, 3.0f, 50.0f};
  WaterScene s(w, "Tidecraft / Flat");
  // The grid has local y = 0 and no rotation is set here, so every vertex should end at this y of
  // 1.25.
  s.water->setPosition({3, 1.25f, -2});
  std::vector<eng::Vec3> drawn = displace(prog, gridPoints(), *s.water, w, {0, 3, -10}, 5);
  // Without this, an empty readback would skip the loop and pass with nothing compared.
  ASSERT_FALSE(drawn.empty());
  for (auto& p : drawn) ASSERT_FLOAT_EQ(p.y, 1.25f);
  glDeleteProgram(prog);
}
