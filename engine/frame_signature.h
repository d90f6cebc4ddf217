#pragma once
// A fingerprint of everything a renderer reads to draw a frame: the objects active in
// the scene in drawing order, their rectangles, the images' sprites, colours and fill,
// the labels' texts and styles, group alpha, outlines and shadows, particles, sprite
// views and the camera, and the UI pass's overlay labels. Two frames with the same
// signature draw the same picture, so the second need not be drawn.

#include <cstdint>

namespace engine {

class World;
class UiOverlay;

uint64_t FrameSignature(const World& world, const UiOverlay& overlay);

}  // namespace engine
