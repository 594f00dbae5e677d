// Sets an environment variable, or removes it for a null value, for as long as it lives.
#pragma once

#include <cstdlib>

#include "gst_support/owned.h"

namespace test {

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_{name}, previous_{g_strdup(g_getenv(name))} { set(value); }
  ~ScopedVariable() { set(previous_.get()); }

 private:
  void set(const char* value) const { value ? setenv(name_, value, 1) : unsetenv(name_); }

  const char* name_;
  vn_gst::TextPtr previous_;
};

}  // namespace test
