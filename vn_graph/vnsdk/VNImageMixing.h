// The kernels of VNImage::blend(), which mix 4-byte Y, U, V, A pixels into packed 4:2:2 video.
#pragma once

namespace VNSDK {

// Each byte becomes (overlay * (255 - A) + video * A) >> 8. A macro-pixel takes U from the first pixel of its pair and
// V from the second; an odd last column is left alone. `width` and `height` are the overlay's.
void MixingUYVYwithYUVA422(unsigned char* destination, const unsigned char* overlay, int destinationStride,
                           int overlayStride, int width, int height);
void MixingYUYVwithYUVA422(unsigned char* destination, const unsigned char* overlay, int destinationStride,
                           int overlayStride, int width, int height);

}  // namespace VNSDK
