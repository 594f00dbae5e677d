#!/usr/bin/env bash
# Installs the build into a fresh prefix, compiles the host against that alone, and runs a channel with each encoder.
# Usage: installed_host_test.sh BUILD_DIR HOST_SOURCE_DIR
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/prefix" >/dev/null
lib=$(dirname "$(find "$work/prefix" -name libvn_graph_config.so)")

cd "$work"
cp "$2"/*.cpp "$2"/*.h .
read -ra flags < <(PKG_CONFIG_PATH=$lib/pkgconfig pkg-config --cflags vn_graph_config)
read -ra libs < <(pkg-config --libs gstreamer-1.0)
printf '%s\n' *.cpp | xargs -P 4 -n 1 c++ -std=c++20 -c "${flags[@]}"
c++ -o host ./*.o "${libs[@]}" -L"$lib" -Wl,--no-as-needed -lvn_va_display

cd prefix/share/vn_graph
for encoder in vnmcavcencoder vn_intel_avc_encoder; do
  env -i GST_REGISTRY="$work/registry.bin" GST_PLUGIN_PATH="$lib/gstreamer-1.0" G_DEBUG=fatal-criticals \
    LD_LIBRARY_PATH="$lib:$(dirname "$(find "$lib" -name 'libmfx-gen.so.1.2')")" INTEL_MEDIA_RUNTIME=ONEVPL \
    "$work/host" --seconds 2 --encoder $encoder
done
