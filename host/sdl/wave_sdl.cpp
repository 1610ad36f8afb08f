// Wave output on SDL: the sound card plays the device's buffer from SDL's audio callback.
#include <SDL.h>

#include "host/host_internal.h"
#include "host/wave_internal.h"

namespace {

void audio_callback(void* user, Uint8* stream, int length) {
    auto* device = static_cast<HostWaveOut*>(user);
    std::lock_guard<std::mutex> lock(device->mutex);
    host_wave_play(device, stream, static_cast<uint32_t>(length));
    device->played_on.notify_all();
}

void sdl_wave_wait(HostWaveOut* device, std::unique_lock<std::mutex>& lock, uint64_t, HostWaveDeadline deadline) {
    device->played_on.wait_until(lock, deadline);
}

bool sdl_wave_open(HostWaveOut* device) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        host_set_error("no sound card: %s", SDL_GetError());
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(device->format.samples_per_second);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(device->format.channels);
    want.samples = 1024;
    want.callback = audio_callback;
    want.userdata = device;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        host_set_error("no sound card: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device->backend_device = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void sdl_wave_close(HostWaveOut* device) {
    SDL_CloseAudioDevice(device->backend_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace

const HostWaveBackend host_sdl_wave = {sdl_wave_open, sdl_wave_close, nullptr, nullptr, sdl_wave_wait};
