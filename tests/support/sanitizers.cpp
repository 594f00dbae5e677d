// What the sanitizers need to know about the libraries that are not instrumented. Nothing here covers our own code.
#include <dlfcn.h>
#include <gst/gst.h>
#include <sanitizer/lsan_interface.h>

extern "C" {

const char* __ubsan_default_options() { return "print_stacktrace=1"; }

#ifdef __SANITIZE_ADDRESS__

// GLib abandons its quark table on purpose whenever it outgrows it. The first one dates from before main, and its
// stack has no frame that a suppression could name. The second is made in gst_init (see main.cpp).
static bool constructors_done = false;
[[gnu::constructor]] static void note_constructors_done() { constructors_done = true; }

[[gnu::no_sanitize_address]] void __sanitizer_malloc_hook(const void* block, size_t size) {
  if (!constructors_done && size == 2048 * sizeof(gchar*)) __lsan_ignore_object(block);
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
