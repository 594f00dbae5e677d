// The function that a host process supplies to libvn_intel_codecs, which binds it by its C++ name when it is loaded.
#pragma once

// Stores a VA display that stays valid for the life of the process. Returns 0 on success.
int CreateVAEnvDRM(void** display);
