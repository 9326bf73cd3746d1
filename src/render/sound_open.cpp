#include "render/sound_open.hpp"

#include "render/mixer_audio.hpp"

#include <SDL.h>

#include <dlfcn.h>

#include <cstdlib>

namespace kerbside::render {

namespace {

// libasound's error handler type, declared here so that building needs no ALSA headers: SDL
// loads the library at run time, and so do we, only to quiet it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler);

extern "C" void discard_alsa_message(const char*, int, const char*, int, const char*, ...) {}

// Keeps ALSA's messages off the terminal while it lives; ALSA's own printing comes back after.
class QuietAlsa {
public:
    QuietAlsa() {
        library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library_) return;
        set_ = reinterpret_cast<AlsaSetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
        if (set_) set_(&discard_alsa_message);
    }
    ~QuietAlsa() {
        if (set_) set_(nullptr);
        if (library_) dlclose(library_);
    }
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* library_ = nullptr;
    AlsaSetHandler set_ = nullptr;
};

std::unique_ptr<AudioDevice> try_open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    if (auto mixer = MixerAudioDevice::open(error)) return mixer;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
}

} // namespace

OpenedSound open_sound() {
    QuietAlsa quiet;
    OpenedSound result;
    std::string error;
    if ((result.device = try_open(error))) return result;

    result.notice = "no sound device: playing silently";
    result.detail = "sound: " + error;
    if (!std::getenv("SDL_AUDIODRIVER") && SDL_setenv("SDL_AUDIODRIVER", "dummy", 1) == 0) {
        std::string dummy_error;
        result.device = try_open(dummy_error);
    }
    if (!result.device) result.device = std::make_unique<NullAudioDevice>();
    return result;
}

} // namespace kerbside::render
