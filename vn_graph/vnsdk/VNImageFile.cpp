#include <cstdio>
#include <filesystem>
#include <string>

#include "vnsdk/VNImage.h"
#include "vnsdk/VNImagePlanes.h"

namespace VNSDK {
namespace {

// Empty, which names no file, for a path that has no such form.
std::string toUtf8(const std::wstring& path) {
  if (path.find(L'\0') != path.npos) return {};
  try {
    // From char32_t the encoding is UTF-8 in every locale.
    return std::filesystem::path(std::u32string(path.begin(), path.end())).native();
  } catch (const std::filesystem::filesystem_error&) {
    return {};
  }
}

// Passes the rows through `transfer`, which is fread or fwrite, up to the first that falls short.
template <class Transfer>
bool transferRows(const VNImage& image, const std::wstring& path, const char* mode, Transfer transfer) {
  const VNImagePlanes planes(image);
  if (getExtension(path) != L"yuv" || planes.empty()) return false;
  std::FILE* file = std::fopen(toUtf8(path).c_str(), mode);
  if (!file) return false;

  bool complete = true;
  forEachRow(planes,
             [&](unsigned char* row, size_t bytes) { complete = complete && transfer(row, 1, bytes, file) == bytes; });
  // The last rows reach a full disk only now.
  return std::fclose(file) == 0 && complete;
}

}  // namespace

std::wstring getExtension(const std::wstring& path) {
  const size_t dot = path.rfind(L'.');
  return dot == path.npos ? std::wstring() : path.substr(dot + 1);
}

bool VNImage::save(const std::wstring& path) const { return transferRows(*this, path, "ab+", std::fwrite); }

bool VNImage::load(const std::wstring& path) { return transferRows(*this, path, "rb", std::fread); }

}  // namespace VNSDK
