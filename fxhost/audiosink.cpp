/*
 * Plays frames either on a wave device or into a file that is written at a device's pace. Both
 * sinks gather incoming frames into buffers of kPlayerBufferFrames and hand each full one to
 * submit(), which also publishes the queue's length in fill_. The device sink waits for a buffer's
 * header to leave the queue before filling it again; the file sink has no device to wait for and
 * works out from the clock when a queue would have room. Neither takes frames before open()
 * succeeds, and finish() sends the partly filled last buffer.
 */
#include "fxhost/audiosink.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fxhost/audiofile.h"
#include "fxhost/clock.h"
#include "fxhost/player.h"

namespace {
constexpr char kDeviceAdvice[] = "; see --list-devices, or write what would play to a file with --out FILE instead";

// A queue of kPlayerQueueBuffers on the device; the audio thread refills
// each buffer when the device marks it done.
class DeviceSink : public AudioSink {
public:
    bool open(UINT device, int32_t sampleRate, std::string& error) {
        const UINT devices = waveOutGetNumDevs();
        // WAVE_MAPPER is the largest UINT, so it would fail the range check although it asks for
        // the default device.
        if (device != WAVE_MAPPER && device >= devices) {
            char text[96];
            snprintf(text, sizeof text, "there is no audio device %u (%u found)", device, devices);
            error = text + std::string(kDeviceAdvice);
            return false;
        }
        // Auto-reset: one wait consumes the signal, so a waiter must look at the header flags to
        // learn which buffer is done.
        done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = kFrameSamples;
        format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
        format.wBitsPerSample = 16;
        format.nBlockAlign = kFrameSamples * 2;
        // The sizes must agree: with 2 channels at 48000 Hz, a frame is 4 bytes and a second
        // 192000.
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        const MMRESULT status = waveOutOpen(&wave_, device, &format, reinterpret_cast<DWORD_PTR>(done_), 0,
                                            CALLBACK_EVENT);
        if (status != MMSYSERR_NOERROR) {
            char text[128] = "unknown error";
            waveOutGetErrorTextA(status, text, sizeof text);
            error = "cannot open the audio device (" + std::string(text) + ")" + kDeviceAdvice;
            // The destructor takes a non-null wave_ for an open device.
            wave_ = nullptr;
            return false;
        }
        for (int k = 0; k < kPlayerQueueBuffers; ++k) {
            pcm_[k].assign(kPlayerBufferFrames * kFrameSamples, 0);
            WAVEHDR& h = headers_[k];
            memset(&h, 0, sizeof h);
            // The header keeps this address for the sink's life, so pcm_[k] must not be resized
            // after this.
            h.lpData = reinterpret_cast<LPSTR>(pcm_[k].data());
            h.dwBufferLength = kPlayerBufferFrames * kFrameSamples * 2;
            waveOutPrepareHeader(wave_, &h, sizeof h);
        }
        return true;
    }
    ~DeviceSink() override {
        if (wave_) {
            // The reset takes back buffers still queued; a queued header cannot be unprepared, nor
            // a device closed while it holds one. The event goes last because the device signals
            // it.
            waveOutReset(wave_);
            for (WAVEHDR& h : headers_) waveOutUnprepareHeader(wave_, &h, sizeof h);
            waveOutClose(wave_);
        }
        if (done_) CloseHandle(done_);
    }
    bool write(const int32_t* frames, int32_t count, volatile LONG& stop) override {
        while (count > 0) {
            // A stop is no failure: the frames not yet copied are dropped and the result is still
            // true.
            if (!waitForFree(current_, stop)) return true;
            const int32_t room = kPlayerBufferFrames - used_;
            const int32_t n = count < room ? count : room;
            toPcm16(frames, pcm_[current_].data() + used_ * kFrameSamples, static_cast<size_t>(n) * kFrameSamples);
            used_ += n;
            frames += n * kFrameSamples;
            count -= n;
            if (used_ == kPlayerBufferFrames && !submit()) return false;
        }
        return true;
    }
    // Without playOut, whatever is queued is cut off. Otherwise the call blocks until the tail and
    // the silence after it have played.
    bool finish(bool playOut) override {
        if (!playOut) {
            waveOutReset(wave_);
            return true;
        }
        volatile LONG never = 0;
        if (used_ > 0) {
            waitForFree(current_, never);
            if (!submit()) return false;
        }
        // A sound server that ran dry waits for more than a short tail before
        // it plays again: a buffer of silence after the end lets the tail out.
        waitForFree(current_, never);
        // The buffer still holds samples from its last round, which would be heard again.
        std::fill(pcm_[current_].begin(), pcm_[current_].end(), 0);
        used_ = kPlayerBufferFrames;
        if (!submit()) return false;
        for (int k = 0; k < kPlayerQueueBuffers; ++k) {
            while (headers_[k].dwFlags & WHDR_INQUEUE) WaitForSingleObject(done_, 50);
        }
        fill_ = 0;
        return true;
    }

private:
    // The event may stand for another buffer, so the flag is checked after each wake. The 50 ms
    // limit lets a stop be noticed even if no signal comes.
    bool waitForFree(int k, volatile LONG& stop) {
        while (headers_[k].dwFlags & WHDR_INQUEUE) {
            if (stop) return false;
            WaitForSingleObject(done_, 50);
        }
        return true;
    }
    bool submit() {
        WAVEHDR& h = headers_[current_];
        // A short last buffer plays only its filled part; the next submit sets the length afresh.
        h.dwBufferLength = static_cast<DWORD>(used_) * kFrameSamples * 2;
        // Only the done mark is cleared: the header stays prepared and can be queued again as it
        // is.
        h.dwFlags &= ~WHDR_DONE;
        if (waveOutWrite(wave_, &h, sizeof h) != MMSYSERR_NOERROR) return false;
        current_ = (current_ + 1) % kPlayerQueueBuffers;
        used_ = 0;
        LONG queued = 0;
        for (const WAVEHDR& q : headers_) queued += (q.dwFlags & WHDR_INQUEUE) ? 1 : 0;
        fill_ = queued;
        return true;
    }

    HWAVEOUT wave_ = nullptr;
    HANDLE done_ = nullptr;
    WAVEHDR headers_[kPlayerQueueBuffers];
    std::vector<int16_t> pcm_[kPlayerQueueBuffers];
    int current_ = 0;
    int32_t used_ = 0;
};

// Takes buffers at the pace a device with the same queue would: a buffer
// waits until the queue, kPlayerQueueBuffers long, has room for it.
class FileSink : public AudioSink {
public:
    bool open(const std::string& path, const OutputChoice& choice, const FrameReader& input, int32_t sampleRate,
              std::string& error) {
        WavFormat format;
        bool wav = false;
        if (!outputFormat(input, path, choice, sampleRate, format, wav, error)) return false;
        if (!openOutput(file_, path, choice, format, wav)) {
            error = file_.error();
            return false;
        }
        bufferSeconds_ = static_cast<double>(kPlayerBufferFrames) / sampleRate;
        return true;
    }
    bool write(const int32_t* frames, int32_t count, volatile LONG& stop) override {
        while (count > 0) {
            const int32_t room = kPlayerBufferFrames - used_;
            const int32_t n = count < room ? count : room;
            pending_.insert(pending_.end(), frames, frames + n * kFrameSamples);
            used_ += n;
            frames += n * kFrameSamples;
            count -= n;
            if (used_ == kPlayerBufferFrames && !submit(stop)) return false;
        }
        return true;
    }
    bool finish(bool) override {
        // A nonzero stop only skips submit's wait; the buffer is still written.
        volatile LONG now = 1;  // the last buffer goes at once
        if (used_ > 0 && !submit(now)) return false;
        fill_ = 0;
        return file_.close();
    }
    std::string error() const override { return file_.error(); }

private:
    bool submit(volatile LONG& stop) {
        // Room for one more means at most one buffer less than the queue is ahead. With 4 buffers
        // of 10 ms that is 30 ms; at 35.5 ms ahead the sleep is 5 + 1 ms, the added one keeping a
        // fraction from becoming Sleep(0).
        const double full = (kPlayerQueueBuffers - 1) * bufferSeconds_;
        for (double ahead; !stop && (ahead = playEnd_ - secondsNow()) > full;)
            Sleep(static_cast<DWORD>((ahead - full) * 1000.0) + 1);
        const double now = secondsNow();
        // After a gap the new buffer starts now, not at the old end; otherwise the lost time would
        // let later buffers through without a wait.
        playEnd_ = (playEnd_ > now ? playEnd_ : now) + bufferSeconds_;
        const bool written = file_.write(pending_.data(), pending_.size() / kFrameSamples) && file_.flush();
        pending_.clear();
        used_ = 0;
        const double queued = (playEnd_ - now) / bufferSeconds_;
        // Rounds a begun buffer up: 2.3 gives 3, while an exact 3 stays 3.
        fill_ = static_cast<LONG>(queued + 0.999);
        return written;
    }

    FrameWriter file_;
    std::vector<int32_t> pending_;
    int32_t used_ = 0;
    double bufferSeconds_ = 0.0;
    double playEnd_ = 0.0;
};
}  // namespace

// Keeps the upper 16 bits, so nothing can clip: 0x12345678 becomes 0x1234, and -1 stays -1.
// `count` is in samples, not frames.
void toPcm16(const int32_t* samples, int16_t* pcm, size_t count) {
    for (size_t k = 0; k < count; ++k) pcm[k] = static_cast<int16_t>(samples[k] >> 16);
}

std::vector<std::string> waveOutDeviceNames() {
    std::vector<std::string> names;
    const UINT devices = waveOutGetNumDevs();
    for (UINT k = 0; k < devices; ++k) {
        WAVEOUTCAPSA caps = {};
        const bool named = waveOutGetDevCapsA(k, &caps, sizeof caps) == MMSYSERR_NOERROR;
        names.push_back(named ? caps.szPname : "(no name)");
    }
    return names;
}

std::unique_ptr<AudioSink> openDeviceSink(UINT device, int32_t sampleRate, std::string& error) {
    std::unique_ptr<DeviceSink> sink(new DeviceSink);
    // A sink that failed halfway is destroyed here, and its destructor frees only what was opened.
    if (!sink->open(device, sampleRate, error)) return nullptr;
    return std::unique_ptr<AudioSink>(sink.release());
}

std::unique_ptr<AudioSink> openFileSink(const std::string& path, const OutputChoice& choice, const FrameReader& input,
                                        int32_t sampleRate, std::string& error) {
    std::unique_ptr<FileSink> sink(new FileSink);
    if (!sink->open(path, choice, input, sampleRate, error)) return nullptr;
    return std::unique_ptr<AudioSink>(sink.release());
}
