// Makes a source pad's ALLOCATION queries come back with a chosen answer.
#pragma once

#include <gst/gst.h>

#include "gst_support/output_pool.h"

namespace test {

// `pool` may be null, and must outlive the pad's queries.
inline void answer_allocation(GstPad* src_pad, GstBufferPool* pool, vn_gst::PoolFigures figures) {
  struct Answer {
    GstBufferPool* pool;
    vn_gst::PoolFigures figures;
  };
  // The lambda captures nothing, so that it converts to GStreamer's plain callback type; the
  // answer travels through the user data instead.
  const auto probe = [](GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
    const Answer& answer = *static_cast<Answer*>(data);
    gst_query_add_allocation_pool(query, answer.pool, answer.figures.size, answer.figures.min_buffers,
                                  answer.figures.max_buffers);
    // The query counts as answered here and does not travel on to the real peer.
    return GST_PAD_PROBE_HANDLED;
  };
  // The probe owns the Answer, which is deleted when the probe goes, but the pool inside is merely
  // borrowed.
  gst_pad_add_probe(src_pad, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PUSH), probe,
                    new Answer{pool, figures}, [](gpointer data) { delete static_cast<Answer*>(data); });
}

inline vn_gst::PoolFigures figures_of(GstBufferPool* pool) {
  // The pool hands out a copy of its configuration, which the caller has to free.
  const vn_gst::Owned<GstStructure> config{gst_buffer_pool_get_config(pool)};
  vn_gst::PoolFigures figures;
  gst_buffer_pool_config_get_params(config.get(), nullptr, &figures.size, &figures.min_buffers, &figures.max_buffers);
  return figures;
}

}  // namespace test
