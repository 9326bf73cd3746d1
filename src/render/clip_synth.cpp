/*
 * Builds each sound from formulas instead of recordings. synthesize_clip() looks the name up in
 * makers() and calls the function found there, which creates a Track, mixes notes into it with
 * add() and ends with finish(), which scales the sum to a chosen peak and moves the samples out.
 * Notes are plain functions of the seconds since their own start, shaped by envelope() or decay().
 * Nothing depends on a clock or a shared random state, so a name and a rate give the same samples
 * each time.
 */
#include "render/clip_synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace kerbside::render {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// A buffer that notes are added into. For loops, what runs past the end wraps to the start, so a
// pad that rings over the seam carries on into the next turn of the loop.
class Track {
public:
    // The buffer has at least one sample, which keeps the wrapping in add() from dividing by zero.
    Track(int rate, double seconds, bool wrap)
        : rate_(rate), wrap_(wrap),
          buf_(static_cast<std::size_t>(std::max(1.0, std::round(seconds * rate))), 0.0f) {}

    int rate() const { return rate_; }
    double seconds() const { return static_cast<double>(buf_.size()) / rate_; }

    // Adds f(t) for t in [0, length) seconds, starting at `at` seconds.
    template <class F>
    void add(double at, double length, F&& f) {
        auto start = static_cast<long long>(std::llround(at * rate_));
        auto n = static_cast<long long>(std::llround(length * rate_));
        auto size = static_cast<long long>(buf_.size());
        for (long long i = 0; i < n; ++i) {
            // C++ keeps the sign of a negative remainder, hence the second step when wrapping: in
            // a buffer of 4000, -1 becomes 3999. Without wrapping, samples outside the buffer are
            // dropped.
            long long k = start + i;
            if (wrap_)
                k = ((k % size) + size) % size;
            else if (k < 0 || k >= size)
                continue;
            buf_[static_cast<std::size_t>(k)] +=
                static_cast<float>(f(static_cast<double>(i) / rate_));
        }
    }

    // Notes may add up to far more than 1 while mixing, since the level is set here: a loudest
    // sample of 1.6 and a peak of 0.7 scale everything by 0.4375. A silent buffer is left alone,
    // as it has no peak to divide by. The samples are moved out, so the track is spent afterwards.
    SynthClip finish(float peak) && {
        float m = 0;
        for (float s : buf_)
            m = std::max(m, std::abs(s));
        if (m > 0)
            for (float& s : buf_)
                s *= peak / m;
        return {std::move(buf_), wrap_};
    }

private:
    int rate_;
    bool wrap_;
    std::vector<float> buf_;
};

// Equal temperament around note 69 at 440 Hz; twelve steps double the pitch, so 81 is 880 Hz and
// 60 about 261.6 Hz.
double note_hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}
double sine(double hz, double t) {
    return std::sin(kTwoPi * hz * t);
}
// Starts at its top, +1, not at zero, and reaches -1 half a cycle later. A note made of it needs a
// short attack if it is not to begin with a step.
double triangle(double hz, double t) {
    double ph = std::fmod(hz * t, 1.0);
    return 4.0 * std::abs(ph - 0.5) - 1.0;
}
// A square with its corners rounded off, so it buzzes without hurting.
double soft_square(double hz, double t) {
    return std::tanh(3.0 * sine(hz, t));
}
// Rises over `attack`, holds at 1 and falls to zero over the last `release` seconds. With a length
// of 0.28, an attack of 0.005 and a release of 0.05, it is 0.5 at t = 0.0025 and again at t =
// 0.255.
double envelope(double t, double length, double attack, double release) {
    if (t < attack) return t / attack;
    if (t > length - release) return std::max(0.0, (length - t) / release);
    return 1.0;
}
double decay(double t, double rate) {
    return std::exp(-t * rate);
}

// Repeatable noise from a small generator: the same clip every launch.
struct Noise {
    // Must not be zero: the shifts and xors below would then give zero for ever.
    std::uint32_t state = 0x12345678u;
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483647.5 - 1.0;
    }
};

SynthClip engine(int rate) {
    // Half a second holds whole cycles of every partial, so the loop has no seam; the rumble is
    // a spread of partials at multiples of 2 Hz with fixed random phases, periodic too.
    Track tr(rate, 0.5, true);
    Noise noise;
    struct Partial {
        double hz, amp, phase;
    };
    std::vector<Partial> rumble;
    // Thirty partials from 20 to 194 Hz. Each makes k whole cycles in the half second, so a new
    // frequency here must stay a multiple of 2 Hz. The braces evaluate left to right, so the
    // amplitude takes its random number before the phase.
    for (int k = 10; k < 100; k += 3)
        rumble.push_back({2.0 * k, 0.5 + 0.5 * noise.next(), kTwoPi * noise.next()});
    tr.add(0, 0.5, [&](double t) {
        // Swells between 0.3 and 1 at 24 Hz, which is twelve whole pulses in the loop.
        double putt = 0.65 + 0.35 * sine(24, t);
        double body = 0.6 * sine(50, t) + 0.35 * sine(100, t) + 0.2 * soft_square(150, t) +
                      0.1 * sine(200, t);
        double grit = 0;
        for (const Partial& p : rumble)
            grit += p.amp * std::sin(kTwoPi * p.hz * t + p.phase);
        return putt * body + 0.02 * grit;
    });
    return std::move(tr).finish(0.7f);
}

SynthClip coin(int rate) {
    Track tr(rate, 0.3, false);
    tr.add(0, 0.08, [](double t) { return soft_square(988, t) * envelope(t, 0.08, 0.003, 0.01); });
    // Starts as the first note begins its 0.01 s release, so the two cross without a gap.
    tr.add(0.07, 0.23, [](double t) { return soft_square(1319, t) * decay(t, 14); });
    return std::move(tr).finish(0.6f);
}

SynthClip fine(int rate) {
    Track tr(rate, 0.7, false);
    for (int i = 0; i < 2; ++i) {
        double hz = i == 0 ? 196 : 147;
        tr.add(i * 0.3, 0.28, [hz](double t) {
            return (0.6 * soft_square(hz, t) + 0.3 * sine(hz * 2.01, t)) *
                   envelope(t, 0.28, 0.005, 0.05);
        });
    }
    return std::move(tr).finish(0.7f);
}

SynthClip checkpoint(int rate) {
    Track tr(rate, 0.6, false);
    const int notes[] = {76, 79, 84};
    for (int i = 0; i < 3; ++i) {
        double hz = note_hz(notes[i]);
        tr.add(i * 0.1, 0.3,
               [hz](double t) { return (sine(hz, t) + 0.3 * sine(hz * 2, t)) * decay(t, 9); });
    }
    return std::move(tr).finish(0.6f);
}

SynthClip click(int rate) {
    Track tr(rate, 0.05, false);
    Noise noise;
    tr.add(0, 0.05, [&](double t) { return (0.5 * noise.next() + sine(2200, t)) * decay(t, 120); });
    return std::move(tr).finish(0.5f);
}

// The parking aid's short tone: a soft-edged 1.3 kHz pip, short enough to repeat quickly.
SynthClip beep(int rate) {
    Track tr(rate, 0.09, false);
    tr.add(0, 0.09, [](double t) { return sine(1320, t) * envelope(t, 0.09, 0.005, 0.03); });
    return std::move(tr).finish(0.45f);
}

SynthClip win(int rate) {
    Track tr(rate, 1.6, false);
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i) {
        double hz = note_hz(notes[i]);
        // The last note is held; the others last 0.3 s but start 0.15 s apart, so each rings into
        // the next.
        double len = i == 3 ? 0.9 : 0.3;
        tr.add(i * 0.15, len, [hz, len](double t) {
            return (triangle(hz, t) + 0.25 * sine(hz * 2, t)) * envelope(t, len, 0.01, 0.25);
        });
    }
    // A chord under the last note.
    for (int n : {60, 64, 67})
        tr.add(0.45, 1.1, [hz = note_hz(n)](double t) {
            return 0.3 * triangle(hz, t) * envelope(t, 1.1, 0.02, 0.5);
        });
    return std::move(tr).finish(0.7f);
}

SynthClip fail(int rate) {
    Track tr(rate, 1.2, false);
    const int notes[] = {67, 66, 65, 64};
    for (int i = 0; i < 4; ++i) {
        double hz = note_hz(notes[i]);
        double len = i == 3 ? 0.6 : 0.22;
        tr.add(i * 0.2, len, [hz, len, last = i == 3](double t) {
            // Swings the pitch factor by up to 0.6 percent six times a second. It multiplies the
            // elapsed time, so the wobble widens as the note goes on.
            double vib = last ? 0.006 * std::sin(kTwoPi * 6 * t) : 0.0;
            return soft_square(hz * (1 + vib), t) * envelope(t, len, 0.01, 0.12) * 0.8;
        });
    }
    return std::move(tr).finish(0.6f);
}

SynthClip horn(int rate) {
    Track tr(rate, 0.6, false);
    tr.add(0, 0.6, [](double t) {
        return (soft_square(370, t) + 0.8 * soft_square(466, t)) * envelope(t, 0.6, 0.02, 0.06);
    });
    return std::move(tr).finish(0.7f);
}

SynthClip indicator(int rate) {
    // Tick and tock, one blink of the lamp each.
    Track tr(rate, 0.8, true);
    tr.add(0, 0.03, [](double t) { return sine(1800, t) * decay(t, 150); });
    // Half the loop after the tick, so the beat stays even across the seam.
    tr.add(0.4, 0.03, [](double t) { return sine(1400, t) * decay(t, 150); });
    return std::move(tr).finish(0.5f);
}

// A chord progression and a plucked arpeggio over it: I - vi - IV - V, one bar each.
SynthClip music(int rate, double bpm, bool lively) {
    double beat = 60.0 / bpm;
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    // Sixteen beats are four bars of four: 8 s at 120 beats a minute, about 10.4 s at 92.
    Track tr(rate, beat * 16, true);
    Noise noise;
    for (int bar = 0; bar < 4; ++bar) {
        double at = bar * 4 * beat;
        double len = 4 * beat;
        for (int n : chords[bar]) {
            double hz = note_hz(n);
            // A pad lasts one beat longer than its bar and fades out under the next chord. The
            // last bar's pad runs from beat 12 to 17, and its final beat wraps round under the
            // first chord.
            tr.add(at, len + beat, [hz, len, beat](double t) {
                double pad = sine(hz, t) + 0.4 * sine(hz * 2.003, t) + 0.2 * triangle(hz * 0.5, t);
                return 0.18 * pad * envelope(t, len + beat, 0.3 * beat, beat);
            });
        }
        for (int step = 0; step < 8; ++step) {
            // Walks the three chord notes, an octave up on step 3 and from step 4 on. For 60, 64,
            // 67 this gives 60, 64, 67, 72, 76, 79, 72, 76, and the line below lifts it all by
            // another octave.
            int n = chords[bar][step % 3] + (step % 4 == 3 ? 12 : 12 * (step / 4));
            double hz = note_hz(n + 12);
            tr.add(at + step * beat / 2, beat, [hz](double t) {
                return 0.22 * (triangle(hz, t) + 0.3 * sine(hz * 2, t)) * decay(t, 7);
            });
        }
        if (!lively) continue;
        double bass = note_hz(chords[bar][0] - 24);
        for (int step = 0; step < 8; ++step)
            tr.add(at + step * beat / 2, beat / 2, [bass, beat](double t) {
                return 0.35 * soft_square(bass, t) * envelope(t, beat / 2, 0.005, 0.05);
            });
        for (int b = 0; b < 4; ++b) {
            tr.add(at + b * beat, 0.25, [](double t) {
                // The kick: a falling sine.
                double hz = 50 + 90 * std::exp(-t * 30);
                // The factor drops from 140 towards 50 and is about 54 after 0.1 s.
                return 0.6 * std::sin(kTwoPi * hz * t) * decay(t, 12);
            });
            tr.add(at + (b + 0.5) * beat, 0.05,
                   [&noise](double t) { return 0.12 * noise.next() * decay(t, 80); });
        }
    }
    return std::move(tr).finish(0.5f);
}

using Maker = SynthClip (*)(int);
// The one list of clips: a new sound needs its entry here, and synth_clip_names() picks it up. The
// map is sorted, so the names come out in alphabetical order.
const std::map<std::string, Maker>& makers() {
    static const std::map<std::string, Maker> m = {
        {"engine", engine},
        {"coin", coin},
        {"fine", fine},
        {"checkpoint", checkpoint},
        {"click", click},
        {"beep", beep},
        {"win", win},
        {"fail", fail},
        {"horn", horn},
        {"indicator", indicator},
        {"music_menu", [](int rate) { return music(rate, 92, false); }},
        {"music_level", [](int rate) { return music(rate, 120, true); }},
    };
    return m;
}

} // namespace

SynthClip synthesize_clip(const std::string& name, int rate) {
    auto it = makers().find(name);
    // A rate outside 8000 to 192000 gives the same empty clip as an unknown name.
    if (it == makers().end() || rate < 8000 || rate > 192000) return {};
    return it->second(rate);
}

const std::vector<std::string>& synth_clip_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (auto& [k, v] : makers())
            n.push_back(k);
        return n;
    }();
    return names;
}

} // namespace kerbside::render
