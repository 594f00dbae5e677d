// The process's one VA display: that of the first Intel GPU, or a token for the software runtime.
#include <fcntl.h>
#include <unistd.h>
#include <va/va_backend.h>
#include <va/va_drm.h>

#include <fstream>
#include <string>

#include "vn_va_env.h"

namespace {

constexpr int kFirstRenderNode = 128;
constexpr int kRenderNodes = 64;

bool is_intel(const std::string& node) {
  std::string vendor;
  std::ifstream{"/sys/class/drm/" + node + "/device/vendor"} >> vendor;
  return vendor == "0x8086";
}

VADisplay open_display(const std::string& node) {
  const int descriptor = open(("/dev/dri/" + node).c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  if (VADisplay display = vaGetDisplayDRM(descriptor)) {
    int major = 0, minor = 0;
    if (vaInitialize(display, &major, &minor) == VA_STATUS_SUCCESS) return display;
    vaTerminate(display);
  }
  close(descriptor);
  return nullptr;
}

VADisplay find_display() {
  for (int i = 0; i < kRenderNodes; ++i) {
    const std::string node = "renderD" + std::to_string(kFirstRenderNode + i);
    if (VADisplay display = is_intel(node) ? open_display(node) : nullptr) return display;
  }
  // Should a hardware runtime ever get this, libva finds no magic number in it and answers "invalid display".
  static VADisplayContext token{};
  return &token;
}

}  // namespace

int CreateVAEnvDRM(void** display) {
  if (!display) return -1;
  static const VADisplay cached = find_display();
  *display = cached;
  return 0;
}
