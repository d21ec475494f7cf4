/*
 * Plays one file through a libcanberra context made for that call, and blocks the caller until
 * playback ends or 30 seconds pass. The library reports the end through onFinished, which sets a
 * flag under a mutex and wakes the waiting call. Setup errors go through fail(), which prints just
 * the first one in the process and returns false each time.
 */
#include "platform/sound_player_canberra.h"

#include <atomic>
#include <canberra.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

struct Finished {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

void onFinished(ca_context*, uint32_t, int, void* userdata) {
    auto* state = static_cast<Finished*>(userdata);
    std::lock_guard lock(state->mutex);
    state->finished = true;
    state->done.notify_all();
}

struct ContextDeleter {
    void operator()(ca_context* c) const { ca_context_destroy(c); }
};
struct ProplistDeleter {
    void operator()(ca_proplist* p) const { ca_proplist_destroy(p); }
};

std::atomic<bool> failureReported{false};

bool fail(const char* what, int code) {
    // exchange tests and sets in one step, so two threads failing together print one line.
    if (!failureReported.exchange(true))
        std::fprintf(stderr, "Sonido no disponible (%s: %s); se sigue sin sonido\n", what,
                     ca_strerror(code));
    return false;
}

} // namespace

bool CanberraSoundPlayer::playAndWait(const std::string& path) {
    // Declared first so it outlives the context, whose destruction may still call back.
    auto state = std::make_shared<Finished>();
    ca_context* raw = nullptr;
    if (const int rc = ca_context_create(&raw); rc != CA_SUCCESS)
        return fail("contexto", rc);
    std::unique_ptr<ca_context, ContextDeleter> context(raw);
    if (const int rc = ca_context_open(context.get()); rc != CA_SUCCESS)
        return fail("dispositivo", rc);

    ca_proplist* rawProps = nullptr;
    if (const int rc = ca_proplist_create(&rawProps); rc != CA_SUCCESS)
        return fail("propiedades", rc);
    std::unique_ptr<ca_proplist, ProplistDeleter> props(rawProps);
    ca_proplist_sets(props.get(), CA_PROP_MEDIA_FILENAME, path.c_str());

    if (const int rc = ca_context_play_full(context.get(), 1, props.get(), onFinished, state.get());
        rc != CA_SUCCESS)
        return fail("reproducción", rc);
    // onFinished may run before the wait begins; the flag then already satisfies the predicate, so
    // the wakeup is not lost.
    std::unique_lock lock(state->mutex);
    // A sound is a few seconds; never let a stuck device hold the worker.
    const bool ended =
        state->done.wait_for(lock, std::chrono::seconds(30), [&] { return state->finished; });
    // Cancelling can call onFinished, which takes this mutex, so holding it here could deadlock.
    lock.unlock();
    if (!ended)
        ca_context_cancel(context.get(), 1);
    return ended;
}
