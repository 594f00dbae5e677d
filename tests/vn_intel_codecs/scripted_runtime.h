// Takes the place of the Media SDK and of the host's CreateVAEnvDRM in the program that links it, plug-ins included.
// Every call succeeds unless the test says otherwise, and each frame at once gives a unit filled with its number.
#pragma once

#include <mfxplugin.h>
#include <mfxvideo.h>

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/pipeline.h"

namespace test {

// One exists at a time. It fails the test if a session or plug-in outlives it, or if a call names a closed session.
class ScriptedRuntime {
 public:
  struct Frame {
    mfxFrameSurface1 surface;
    std::optional<mfxU16> forced_type;  // None for a frame without a control.
    Bytes payload;
    mfxU32 buffer_capacity;
  };
  struct State {
    std::map<std::string, std::deque<int>> next_answers;
    std::map<std::string, int> standing_answers;
    std::map<std::string, int> calls;
    std::vector<Frame> frames;  // One for each call with a surface, whatever it was answered.
    mfxInitParam init{};
    mfxVideoParam param{};
    mfxPluginUID plugin{};
    int open_sessions = 0;
    size_t unit_size = 16;
    bool keeps_surfaces = false;
  };
  static constexpr int kSurfaces = 3;

  ScriptedRuntime();
  ~ScriptedRuntime();

  // What the next calls of `function` answer, and what it answers when there are no more of those.
  void answer(const std::string& function, std::deque<int> statuses);
  void always_answer(const std::string& function, int status);
  void set_unit_size(size_t size);
  void keep_surfaces();

  State state() const;
  int calls(const std::string& function) const { return state().calls[function]; }
};

}  // namespace test
