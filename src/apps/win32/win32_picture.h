#pragma once

#include "platform/win32/windows_api.h"

namespace qv::win32 {

// The main window's picture: the PNG embedded in the executable's resources, decoded by the
// system's imaging component (WIC) and scaled once to the box it is shown in, with its alpha
// channel kept so that the window's face shows through where the picture is transparent.
class Picture {
 public:
  // The RCDATA resource of this executable that holds the PNG.
  explicit Picture(int resource_id);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // Draws the picture stretched to the box over what the device context holds there. Draws
  // nothing when the resource is missing or cannot be decoded.
  void Draw(HDC dc, const RECT& box);

 private:
  bool ScaleTo(int width, int height);

  int resource_id_;
  HBITMAP bitmap_ = nullptr;  // premultiplied 32-bit BGRA, top-down
  int width_ = 0;
  int height_ = 0;
};

}  // namespace qv::win32
