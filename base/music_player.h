#pragma once
// MusicPlayer: the one music source of the game and its cross-fades.

namespace quellor {

// Cubic ease-in-out from b (t = 0) to b + c (t = d). A length of 0 or less is
// already at its end.
float CubicInOut(float t, float b, float c, float d);

}  // namespace quellor
