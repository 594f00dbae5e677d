/*
 * Fills the record through which a codec library allocates memory and reports messages. Each
 * message function formats its arguments into one line and prints it; errors are also stored in
 * the object that the record's context points to, until take_error collects them.
 */
#include "vn_mc_codecs/vn_mc_callbacks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "vnsdk/VNText.h"

namespace {

void* mmalloc(context_t, size_t size) { return std::malloc(size); }
void mfree(context_t, void* memory) { std::free(memory); }
void* mrealloc(context_t, void* memory, size_t size) { return std::realloc(memory, size); }

// All four elements print under the AVC encoder's name. `keeper`, when there is one, keeps the text as well.
void print_message(const char* kind, vn_mc_callbacks* keeper, const char* format, va_list arguments) {
  // Longer messages are cut to 255 characters and the terminating zero, in print and in the kept
  // error alike.
  char text[256] = "";
  std::vsnprintf(text, sizeof text, format, arguments);
  VNSDK::print_text("vn_mc_avc_encoder %s: %s\n", kind, text);
  if (keeper) keeper->keep_error(text);
}

// Only the variadic function itself can open its argument list.
#define PRINT_MESSAGE(kind, keeper, format)       \
  va_list arguments;                              \
  va_start(arguments, format);                    \
  print_message(kind, keeper, format, arguments); \
  va_end(arguments)

// The cast relies on the context being the pointer that the constructor stored.
void error_printf(context_t context, const char* format, ...) {
  PRINT_MESSAGE("error", static_cast<vn_mc_callbacks*>(context), format);
}
void progress_printf(context_t, int32_t, const char* format, ...) { PRINT_MESSAGE("progress", nullptr, format); }
void warn_printf(context_t, const char* format, ...) { PRINT_MESSAGE("warn", nullptr, format); }
void info_printf(context_t, const char* format, ...) { PRINT_MESSAGE("info", nullptr, format); }
void statistics_printf(context_t, const char* format, ...) { PRINT_MESSAGE("statistics", nullptr, format); }

}  // namespace

vn_mc_callbacks::vn_mc_callbacks(GstObject* owner, GstDebugCategory* category) : owner_(owner), category_(category) {
  record_.context = this;
  record_.allocate = mmalloc;
  record_.release = mfree;
  record_.reallocate = mrealloc;
  record_.error = error_printf;
  record_.progress = progress_printf;
  record_.warning = warn_printf;
  record_.information = info_printf;
  record_.statistics = statistics_printf;
}

// Taking the text also clears it, so a second call without a new error returns an empty string.
std::string vn_mc_callbacks::take_error() {
  const std::lock_guard lock{error_mutex_};
  return std::exchange(error_, {});
}

// May run on a library thread, hence the lock. A newer error replaces the older one.
void vn_mc_callbacks::keep_error(const char* text) {
  const std::lock_guard lock{error_mutex_};
  error_ = text;
}
