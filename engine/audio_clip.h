#pragma once
// A sound clip: decoded or streamed by the audio backend; the model only needs its
// name and length.

#include <memory>
#include <string>

namespace engine {

struct AudioClip {
  std::string name;
  std::string path;     // file it was loaded from, for the backend
  float length = 0;     // seconds; 0 when unknown
  std::shared_ptr<void> backend_data;  // the backend's decoded form, if any
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

}  // namespace engine
