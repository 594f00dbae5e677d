// What the sanitizers need to know about the libraries that are not instrumented. Nothing here covers our own code.
#include <dlfcn.h>
#include <gst/gst.h>
#include <link.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#include <x264.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" {

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

#ifdef __SANITIZE_ADDRESS__

// GLib abandons its quark table on purpose whenever it outgrows it. The first one dates from before main, and its
// stack has no frame that a suppression could name. The second is made in gst_init (see main.cpp).
static bool constructors_done = false;
[[gnu::constructor]] static void note_constructors_done() { constructors_done = true; }

// libx264's lookahead thread and its caller share the list of unused frames without a lock, and a frame that drops
// out of it is never freed. Such frames are made only inside x264_encoder_encode, by libx264 itself.
static thread_local bool encoding = false;
static uintptr_t x264_code_begin = 0;
static uintptr_t x264_code_end = 0;

static bool made_by_x264(const void* block) {
  void* frames[2];  // The allocator's entry, then its caller.
  int thread;
  if (__asan_get_alloc_stack(const_cast<void*>(block), frames, 2, &thread) < 2) return false;
  const auto caller = reinterpret_cast<uintptr_t>(frames[1]);
  return caller >= x264_code_begin && caller < x264_code_end;
}

[[gnu::no_sanitize_address]] void __sanitizer_malloc_hook(const void* block, size_t size) {
  if (!constructors_done && size == 2048 * sizeof(gchar*)) __lsan_ignore_object(block);
  if (encoding && made_by_x264(block)) __lsan_ignore_object(block);
}

// Notes the code of the loaded object that holds the function.
static void note_x264_code(const void* function) {
  dl_iterate_phdr(
      [](dl_phdr_info* object, size_t, void* wanted) {
        const auto address = reinterpret_cast<uintptr_t>(wanted);
        uintptr_t begin = UINTPTR_MAX, end = 0;
        for (int i = 0; i < object->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = object->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
          begin = std::min<uintptr_t>(begin, object->dlpi_addr + segment.p_vaddr);
          end = std::max<uintptr_t>(end, object->dlpi_addr + segment.p_vaddr + segment.p_memsz);
        }
        if (address < begin || address >= end) return 0;
        x264_code_begin = begin;
        x264_code_end = end;
        return 1;
      },
      const_cast<void*>(function));
}

// The executable's definition comes first for every caller, also for a plug-in that loads libx264 on its own.
int x264_encoder_encode(x264_t* encoder, x264_nal_t** units, int* unit_count, x264_picture_t* input,
                        x264_picture_t* output) {
  using Encode = decltype(&x264_encoder_encode);
  static const Encode real = [] {
    void* found = dlsym(RTLD_NEXT, "x264_encoder_encode");
    if (!found) {
      void* library = dlopen("libx264.so." G_STRINGIFY(X264_BUILD), RTLD_LAZY | RTLD_NOLOAD);
      if (library) found = dlsym(library, "x264_encoder_encode");
    }
    if (!found) std::abort();
    note_x264_code(found);
    return reinterpret_cast<Encode>(found);
  }();
  encoding = true;
  const int size = real(encoder, units, unit_count, input, output);
  encoding = false;
  return size;
}

#endif

#ifdef __SANITIZE_THREAD__

const char* __tsan_default_options() { return "halt_on_error=1 second_deadlock_stack=1"; }

// Only the calls that these libraries make themselves into libc (memcpy, free) go unchecked.
const char* __tsan_default_suppressions() {
  return "called_from_lib:libglib-2.0.so\n"
         "called_from_lib:libgobject-2.0.so\n"
         "called_from_lib:libgstreamer-1.0.so\n"
         "called_from_lib:libgstbase-1.0.so\n"
         // filesink's writev of a pool's buffer, which the pool's lock-free queue orders before its next use.
         "called_from_lib:libgstcoreelements.so\n";
}

// GLib locks with futexes and GStreamer counts references with atomics, neither of which ThreadSanitizer sees.
// These wrappers stand in front of the real functions and tell it the order that they establish.
void __tsan_acquire(void* address);
void __tsan_release(void* address);

#define REAL(function) static const auto real = reinterpret_cast<decltype(&function)>(dlsym(RTLD_NEXT, #function))

#define WRAP_LOCK(Type, prefix)           \
  void prefix##_lock(Type* lock) {        \
    REAL(prefix##_lock);                  \
    real(lock);                           \
    __tsan_acquire(lock);                 \
  }                                       \
  gboolean prefix##_trylock(Type* lock) { \
    REAL(prefix##_trylock);               \
    const gboolean locked = real(lock);   \
    if (locked) __tsan_acquire(lock);     \
    return locked;                        \
  }                                       \
  void prefix##_unlock(Type* lock) {      \
    REAL(prefix##_unlock);                \
    __tsan_release(lock);                 \
    real(lock);                           \
  }

WRAP_LOCK(GMutex, g_mutex)
WRAP_LOCK(GRecMutex, g_rec_mutex)

void g_cond_wait(GCond* condition, GMutex* mutex) {
  REAL(g_cond_wait);
  __tsan_release(mutex);
  real(condition, mutex);
  __tsan_acquire(mutex);
}

gboolean g_cond_wait_until(GCond* condition, GMutex* mutex, gint64 deadline) {
  REAL(g_cond_wait_until);
  __tsan_release(mutex);
  const gboolean signalled = real(condition, mutex, deadline);
  __tsan_acquire(mutex);
  return signalled;
}

// GstHarness hands buffers and events over in these queues.
void g_async_queue_push(GAsyncQueue* queue, gpointer item) {
  REAL(g_async_queue_push);
  __tsan_release(queue);
  real(queue, item);
}

gpointer g_async_queue_try_pop(GAsyncQueue* queue) {
  REAL(g_async_queue_try_pop);
  gpointer item = real(queue);
  __tsan_acquire(queue);
  return item;
}

gpointer g_async_queue_timeout_pop(GAsyncQueue* queue, guint64 timeout) {
  REAL(g_async_queue_timeout_pop);
  gpointer item = real(queue, timeout);
  __tsan_acquire(queue);
  return item;
}

void gst_mini_object_unref(GstMiniObject* object) {
  REAL(gst_mini_object_unref);
  __tsan_release(object);
  real(object);
}

GstFlowReturn gst_buffer_pool_acquire_buffer(GstBufferPool* pool, GstBuffer** buffer,
                                             GstBufferPoolAcquireParams* parameters) {
  REAL(gst_buffer_pool_acquire_buffer);
  const GstFlowReturn flow = real(pool, buffer, parameters);
  if (flow == GST_FLOW_OK) __tsan_acquire(*buffer);
  return flow;
}

#endif

}  // extern "C"
