// The PC speaker as the terminal bell. A tone start rings the bell once (BEL
// written to the controlling terminal, when there is one); the durations of
// tones and pauses are kept by the callers' delays, so timing is unchanged.
#pragma once
#include <functional>

namespace dos {

// Starts a tone of hz Hertz (rings the bell once); hz 0 is silence.
void sound(unsigned hz);

// Ends the tone.
void nosound();

// sound(hz), delay(ms), nosound(): returns after ms milliseconds.
void beep(unsigned hz, unsigned ms);

// Tests: replace where the bell goes (called once per tone start with its
// frequency); an empty function restores the terminal bell.
void set_bell_sink(std::function<void(unsigned hz)> sink);

}  // namespace dos
