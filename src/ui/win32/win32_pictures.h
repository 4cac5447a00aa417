// The window's icon and pictures on Win32, from the executable's resources:
// each picture a bitmap as the window shows it, its plain background painted
// in the window's colour where picture_ids.h says so. A picture is decoded
// the first time it is asked for: most are not shown at start.
#pragma once

#include <array>
#include <optional>

#include "ui/picture_ids.h"
#include "ui/win32/windows_api.h"

namespace srom {

class Win32Pictures {
 public:
  Win32Pictures() = default;
  ~Win32Pictures();
  Win32Pictures(const Win32Pictures&) = delete;
  Win32Pictures& operator=(const Win32Pictures&) = delete;

  // Makes every picture of kPictures available (again, dropping those
  // decoded before), the window-coloured ones with their top-left pixel's
  // colour made `window_colour`.
  void Load(COLORREF window_colour);
  // A picture, decoded now if it was not yet; null before Load or when its
  // resource is missing.
  HBITMAP get(PictureId id) const;

 private:
  void Drop();

  std::optional<COLORREF> window_colour_;
  // Decoded so far; a missing resource is tried again on the next get.
  mutable std::array<HBITMAP, kPictures.size()> bitmaps_{};
};

// The program's icon in the system's large and small sizes.
class AppIcons {
 public:
  AppIcons();
  ~AppIcons();
  AppIcons(const AppIcons&) = delete;
  AppIcons& operator=(const AppIcons&) = delete;

  HICON big_icon() const { return big_; }
  HICON small_icon() const { return small_; }

 private:
  HICON big_ = nullptr;
  HICON small_ = nullptr;
};

}  // namespace srom
